/*
 * ParseAttributes with the flags from the first input byte, on a text in a
 * heap block of exactly its size and terminator, so that any access beyond
 * the terminator is caught. The text must be byte for byte the same
 * afterwards; the fields must agree with those of the plain mode: every
 * plain key and value is a piece of the text, -unquote values are the
 * plain values decoded, and -minimize changes only the keys of value-less
 * attributes to the empty string.
 */

#include <vector>

#include "attributes/attributes.h"
#include "fuzz_support.h"
#include "host/sets.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields Parse(const std::string &text, bool minimize, bool unquote) {
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    Ns_Set *set = Ns_SetCreate(nullptr);
    jvhtml::ParseAttributes(copy, copy + text.size(), set, minimize, unquote);
    fuzz::Require(std::memcmp(copy, text.c_str(), text.size() + 1) == 0, "the text is unchanged");
    std::free(copy);
    Fields fields(set->fields.begin(), set->fields.end());
    delete set;
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::StartTcl();
    if (size == 0) {
        return 0;
    }
    const bool minimize = data[0] & 1;
    const bool unquote = data[0] & 2;
    const std::string text = fuzz::Text(data, size, 1);

    const Fields plain = Parse(text, false, false);
    for (const auto &[key, value] : plain) {
        fuzz::Require(text.find(key) != std::string::npos, "a key is a piece of the text");
        fuzz::Require(text.find(value) != std::string::npos, "a value is a piece of the text");
    }
    const Fields fields = Parse(text, minimize, unquote);
    fuzz::Require(fields.size() == plain.size(), "every mode finds the same attributes");
    fuzz::Require(fields.size() <= text.size(), "at most one field per byte");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto &[key, value] = fields[i];
        const auto &[plainKey, plainValue] = plain[i];
        fuzz::Require(value == (unquote ? reference::Unquoted(plainValue) : plainValue),
                      "values are the plain values, decoded under -unquote");
        fuzz::Require(key == plainKey || (minimize && key.empty() && plainKey == plainValue),
                      "-minimize empties only the keys of value-less attributes");
        fuzz::Require(value.size() <= text.size(), "no value is longer than the text");
    }
    return 0;
}
