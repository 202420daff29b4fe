-- load.lua -- wrk script of the load test. Each of wrk's threads reads the
-- case file named after "--", sends its requests in turn, and compares
-- every answer with the case's expected body byte for byte. done() prints
-- one line, "jvload NAME VALUE ...", that load.tcl reads.
--
-- The case file holds, for each case, a line "ID REQUEST-LENGTH
-- EXPECTED-LENGTH" followed by the request body and the expected answer.

local requests = {}
local expected = {}
local position = 0
local threads = {}

-- Per thread; done() adds them up.
matched = 0
wrong = 0
notok = 0
firstwrong = ""

-- Threads start at different cases, so that all of them are in flight.
offset = 0

function setup(thread)
    thread:set("offset", #threads * 7)
    threads[#threads + 1] = thread
end

function init(args)
    local file = assert(io.open(args[1], "rb"))
    while true do
        local line = file:read("*l")
        if not line then
            break
        end
        local id, requestLength, expectedLength = line:match("^(%d+) (%d+) (%d+)$")
        assert(id, "bad case line: " .. line)
        local body = file:read(tonumber(requestLength))
        expected[id] = file:read(tonumber(expectedLength)) or ""
        requests[#requests + 1] = wrk.format("POST", nil,
            {["Content-Type"] = "text/plain; charset=utf-8"}, body)
    end
    file:close()
    assert(#requests > 0, "no cases in " .. args[1])
    position = offset % #requests
end

function request()
    position = position % #requests + 1
    return requests[position]
end

function response(status, headers, body)
    if status ~= 200 then
        notok = notok + 1
        if firstwrong == "" then
            firstwrong = "status " .. status .. ": " .. body:sub(1, 300)
        end
        return
    end
    -- The answer names its case; an answer whose number matches no case,
    -- or whose bytes differ from that case's, is wrong.
    local id = body:match("^(%d+)\30")
    if id and expected[id] == body then
        matched = matched + 1
    else
        wrong = wrong + 1
        if firstwrong == "" then
            firstwrong = "case " .. tostring(id) .. ": " .. body:sub(1, 300)
        end
    end
end

function done(summary, latency, requests)
    local m, w, n, first = 0, 0, 0, ""
    for _, thread in ipairs(threads) do
        m = m + thread:get("matched")
        w = w + thread:get("wrong")
        n = n + thread:get("notok")
        if first == "" then
            first = thread:get("firstwrong")
        end
    end
    local e = summary.errors
    io.write(string.format(
        "jvload requests %d seconds %.3f matched %d wrong %d notok %d " ..
        "connect %d read %d write %d timeout %d status %d p50us %d p99us %d\n",
        summary.requests, summary.duration / 1e6, m, w, n,
        e.connect, e.read, e.write, e.timeout, e.status,
        latency:percentile(50), latency:percentile(99)))
    if first ~= "" then
        io.write("jvload-first-wrong " .. string.format("%q", first) .. "\n")
    end
end
