# Hostile and ordinary comments for jvhtml::sanitize, with what it returns
# for each: the table of the script tests (tests/script/sanitize.test), and
# the inputs the browser test (tests/sanitize/browser_check.py) loads in
# Chromium and the real servers' test compares with jvhost's answers.
#
# sanitizeCases is a list of groups: NAME OPTIONS CASES, where OPTIONS are
# the options of each call and CASES a list of INPUT EXPECTED. Inputs in
# double quotes hold control characters, written as backslash escapes. The
# group tags holds the tags of the table of the earlier example, which
# cleaned one tag at a time, each followed by text.
set sanitizeCases {
text {} {
    {}                                  {}
    {Fish & Chips}                      {Fish &amp; Chips}
    {"quoted" and 'single'}             {&quot;quoted&quot; and &#39;single&#39;}
    {1 < 2 > 0}                         {1 &lt; 2 &gt; 0}
    {a <3 b}                            {a &lt;3 b}
    {a < b}                             {a &lt; b}
    {<}                                 {&lt;}
    {</}                                {&lt;/}
    {<<b>>}                             {&lt;<b>&gt;</b>}
    {x<=y}                              {x&lt;=y}
    {&amp; &lt;b&gt; &#60;script&#62;} {&amp;amp; &amp;lt;b&amp;gt; &amp;#60;script&amp;#62;}
    {<1a>}                              {&lt;1a&gt;}
    {<-b>}                              {&lt;-b&gt;}
    "caf\u00e9 \u20ac <b>\u00fc</b>"    "caf\u00e9 \u20ac <b>\u00fc</b>"
    {<b>bold</b> <i>italic</i> <em>em</em> <strong>s</strong> <code>c</code>}
        {<b>bold</b> <i>italic</i> <em>em</em> <strong>s</strong> <code>c</code>}
    {<p>One</p><p>Two<br>three</p><hr><blockquote>q</blockquote><pre>x</pre>}
        {<p>One</p><p>Two<br>three</p><hr><blockquote>q</blockquote><pre>x</pre>}
    {<ul><li>a</li><li>b</li></ul><ol><li>c</ol><dl><dt>t<dd>d</dl>}
        {<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol><dl><dt>t</dt><dd>d</dd></dl>}
    {<h1>H</h1><h6>h</h6><sub>1</sub><sup>2</sup><small>s</small><u>u</u><s>s</s><q>q</q>}
        {<h1>H</h1><h6>h</h6><sub>1</sub><sup>2</sup><small>s</small><u>u</u><s>s</s><q>q</q>}
}
case {} {
    {<SCRIPT>alert(1)</SCRIPT>x}        {x}
    {<ScRiPt>alert(1)</sCrIpT>x}        {x}
    {<B>bold</B>}                       {<b>bold</b>}
    {<A HREF=/x TITLE=y>l</A>}          {<a href="/x" title="y">l</a>}
    {<a href=JaVaScRiPt:alert(1)>x</a>} {<a>x</a>}
    {<IMG SRC=JAVASCRIPT:alert(1)>}     {<img>}
    {<a href=/x ONCLICK=alert(1) OnMouseOver=alert(2)>x</a>} {<a href="/x">x</a>}
    {<STYLE>body{}</STYLE>x}            {x}
}
control {} {
    "<scr\x00ipt>alert(1)</script>x"    "alert(1)x"
    "<a href=\"java\x00script:alert(1)\">x</a>" {<a>x</a>}
    "<a href=\"\x01javascript:alert(1)\">x</a>" {<a>x</a>}
    "<a href=\"java\tscript:alert(1)\">x</a>" {<a>x</a>}
    "<a href=\"java\nscript:alert(1)\">x</a>" {<a>x</a>}
    "<a href=\"java\rscript:alert(1)\">x</a>" {<a>x</a>}
    "<a href=\" javascript:alert(1)\">x</a>" {<a>x</a>}
    "<a href=\"javascript:alert(1)\x7f\">x</a>" {<a>x</a>}
    "<a href=\"/\t/evil.example\">x</a>" {<a>x</a>}
    "<a\thref=/x>y</a>"                 {<a href="/x">y</a>}
    "<a\nhref=/x\ntitle=y>z</a>"        {<a href="/x" title="y">z</a>}
    "<a\x0bhref=/x>y</a>"               {y}
    "<a\x01>y</a>"                      {y}
    "<b\x00>x</b>"                      {x}
    "<a title=\"x\x01y\">z</a>"         "<a title=\"x\x01y\">z</a>"
    "<a title=\"x\x00y\">z</a>"         "<a title=\"x\uFFFDy\">z</a>"
    "x\x00y"                            "x\x00y"
}
scheme {} {
    {<a href=javascript:alert(1)>x</a>} {<a>x</a>}
    {<a href="javascript&colon;alert(1)">x</a>} {<a href="javascript&amp;colon;alert(1)">x</a>}
    {<a href="java&#115;cript:alert(1)">x</a>} {<a href="java&amp;#115;cript:alert(1)">x</a>}
    {<a href="&#106;avascript:alert(1)">x</a>} {<a href="&amp;#106;avascript:alert(1)">x</a>}
    {<a href="&#x6A;avascript:alert(1)">x</a>} {<a href="&amp;#x6A;avascript:alert(1)">x</a>}
    {<a href="javascript&#58;alert(1)">x</a>} {<a href="javascript&amp;#58;alert(1)">x</a>}
    {<a href="jav&#x09;ascript:alert(1)">x</a>} {<a href="jav&amp;#x09;ascript:alert(1)">x</a>}
    {<a href="&amp;#106;avascript:alert(1)">x</a>} {<a href="&amp;#106;avascript:alert(1)">x</a>}
    {<a href="javascript&amp;colon;alert(1)">x</a>} {<a href="javascript&amp;colon;alert(1)">x</a>}
    {<a href=vbscript:msgbox(1)>x</a>}  {<a>x</a>}
    {<a href="data:text/html,<script>alert(1)</script>">x</a>} {<a>x</a>}
    {<a href=data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==>x</a>} {<a>x</a>}
    {<img src="data:image/svg+xml,<svg onload=alert(1)>">} {<img>}
    {<a href=file:///etc/passwd>x</a>}  {<a>x</a>}
    {<a href=http://evil.example/>x</a>} {<a>x</a>}
    {<a href=https://evil.example/>x</a>} {<a>x</a>}
    {<a href=//evil.example/>x</a>}     {<a>x</a>}
    {<a href=/\evil.example>x</a>}      {<a>x</a>}
    {<a href=\\evil.example>x</a>}      {<a>x</a>}
    {<a href=http:evil.example>x</a>}   {<a>x</a>}
    {<a href=https:/evil.example>x</a>} {<a>x</a>}
    {<a href=mailto:me@evil.example>x</a>} {<a>x</a>}
    {<a href=javascript:alert(1) href=/second>x</a>} {<a>x</a>}
    {<a href=/first href=javascript:alert(1)>x</a>} {<a href="/first">x</a>}
    {<a href=/ok?next=http://x.example/>x</a>} {<a href="/ok?next=http://x.example/">x</a>}
    {<a href=shop/item?id=2#top>x</a>}  {<a href="shop/item?id=2#top">x</a>}
    {<a href=#top>x</a> <a href=?page=2>y</a> <a href="">z</a>}
        {<a href="#top">x</a> <a href="?page=2">y</a> <a href="">z</a>}
    {<a href="/shop?item=1&amp;colour=red">x</a>} {<a href="/shop?item=1&amp;colour=red">x</a>}
    {<a href=./javascript:alert(1)>x</a>} {<a href="./javascript:alert(1)">x</a>}
    "<a href=\"\uff4aavascript:alert(1)\">x</a>" {<a>x</a>}
}
attribute {} {
    {<img srcset="/ok.png 1x, javascript:alert(1) 2x" src=/ok.png>} {<img src="/ok.png">}
    {<a xlink:href=javascript:alert(1)>x</a>} {<a>x</a>}
    {<a formaction=javascript:alert(1) href=/x>x</a>} {<a href="/x">x</a>}
    {<img src=/ok.png formaction=/x>}   {<img src="/ok.png">}
    {<a style="background:url(javascript:alert(1))" href=/x>x</a>} {<a href="/x">x</a>}
    {<b style="position:fixed;top:0;width:100%;height:100%">x</b>} {<b>x</b>}
    {<img src=x onerror=alert(1)>}      {<img src="x">}
    {<img src=x onerror="alert(1)"/>}   {<img src="x">}
    {<b onmouseover=alert(1)>x</b>}     {<b>x</b>}
    {<a/onclick=alert(1)/href=/x>y</a>} {<a>y</a>}
    {<a/title=t/href=/x>y</a>}          {<a title="t/href=/x">y</a>}
    {<a onclick=alert(1)//href=/x>y</a>} {<a>y</a>}
    {<a hr&#101;f=javascript:alert(1)>x</a>} {<a>x</a>}
    {<a "href"=javascript:alert(1)>x</a>} {<a>x</a>}
    {<a href>x</a>}                     {<a>x</a>}
    {<a title=x title=y>z</a>}          {<a title="x">z</a>}
    {<a target=_blank rel=opener href=/x>y</a>} {<a href="/x">y</a>}
    {<img src=/pics/fish.png alt=Fish width=10 height=20>}
        {<img src="/pics/fish.png" alt="Fish" width="10" height="20">}
    {<img src=x.png alt="<script>alert(1)</script>">}
        {<img src="x.png" alt="&lt;script&gt;alert(1)&lt;/script&gt;">}
    {<a title='&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;'>x</a>}
        {<a title="&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;">x</a>}
    {<a title="Fish &amp; 'Chips'">x</a>} {<a title="Fish &amp; &#39;Chips&#39;">x</a>}
    {<p title=x class=y id=z>t</p>}     {<p>t</p>}
    {<a title="x"href=/y>z</a>}         {<a title="x" href="/y">z</a>}
    {<a id=x name=y>z</a>}              {<a>z</a>}
}
unclosed {} {
    {<b>bold}                           {<b>bold</b>}
    {<a href=/x>link}                   {<a href="/x">link</a>}
    {<ul><li><b>x}                      {<ul><li><b>x</b></li></ul>}
    {<a href="/x>y</a> <b>z</b>}        {}
    {<a title='x>y</a> rest}            {}
    {text <a href=/x}                   {text }
    {text <b}                           {text }
    {<img src=x.png}                    {}
    {<a title="x>y" href=/z>q</a>}      {<a title="x&gt;y" href="/z">q</a>}
    {<a title='x>"y' href=/z>q</a>}     {<a title="x&gt;&quot;y" href="/z">q</a>}
    {<a title=x>y" href=javascript:alert(1)>q</a>} {<a title="x">y&quot; href=javascript:alert(1)&gt;q</a>}
    {<a title="<b>">x</a>}              {<a title="&lt;b&gt;">x</a>}
    {</b>x</i>}                         {x}
    {x</p>}                             {x}
    {<br></br>}                         {<br>}
    {<p/>x}                             {<p>x</p>}
    {<b/>x}                             {<b>x</b>}
}
nesting {} {
    {<b><i>x</b>y</i>}                  {<b><i>x</i></b>y}
    {<b><p>x</b>y</p>}                  {<b><p>x</p></b>y}
    {<p><b>x</p>y</b>}                  {<p><b>x</b></p>y}
    {<a href=/1>a<a href=/2>b</a>}      {<a href="/1">a</a><a href="/2">b</a>}
    {<a href=/1><p><a href=/2>b</a>}    {<a href="/1"><p></p></a><a href="/2">b</a>}
    {<p>a<p>b}                          {<p>a</p><p>b</p>}
    {<p>a<ul><li>b</ul>}                {<p>a</p><ul><li>b</li></ul>}
    {<p><b>a<blockquote>b</blockquote>} {<p><b>a</b></p><blockquote>b</blockquote>}
    {<li>a<li>b}                        {<li>a</li><li>b</li>}
    {<ul><li>a<ul><li>b</ul></ul>}      {<ul><li>a<ul><li>b</li></ul></li></ul>}
    {<dl><dt>a<dd>b<dt>c</dl>}          {<dl><dt>a</dt><dd>b</dd><dt>c</dt></dl>}
    {<h1>a<h2>b</h2></h1>}              {<h1>a</h1><h2>b</h2>}
    {<h1><b>a</h2>}                     {<h1><b>a</b></h1>}
    {<p>a<hr>b}                         {<p>a</p><hr>b}
    {<b><b><b><b><b>x</b>}              {<b><b><b><b><b>x</b></b></b></b></b>}
    {</div></body></html><b>x}          {<b>x</b>}
    {<div><b>x</div>y}                  {<b>xy</b>}
    {<table><tr><td><b>x</td></tr></table>y} {<b>xy</b>}
    {<select><option><b>x</option></select>} {<b>x</b>}
}
foreign {} {
    {<svg><script>alert(1)</script></svg>x} {x}
    {<svg onload=alert(1)>x}            {}
    {<svg><style><img src=x onerror=alert(1)></style></svg>} {<img src="x">}
    {<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>} {}
    {<math><mi xlink:href=javascript:alert(1)>x</mi></math>y} {y}
    {<svg><a xlink:href=javascript:alert(1)><text>x</text></a></svg>} {}
    {<svg></p><style><a title="</style><img src onerror=alert(1)>">} {<img>&quot;&gt;}
    {<svg><![CDATA[</svg><img src=x onerror=alert(1)>]]></svg>} {}
    {<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>} {<img src="x">&quot;&gt;}
    {<template><img src=x onerror=alert(1)></template>y} {y}
    {<textarea></textarea><img src=x onerror=alert(1)>} {<img src="x">}
    {<title><img src=x onerror=alert(1)></title>} {}
    {<xmp><img src=x onerror=alert(1)></xmp>y} {y}
    {<iframe src=javascript:alert(1)></iframe>y} {y}
    {<noembed><img src=x></noembed>y}   {y}
    {<noframes><img src=x></noframes>y} {y}
    {<object data=javascript:alert(1)>x</object>y} {y}
    {<plaintext><b>x</b>}               {}
    {<script>x</script >y<script src=/x.js></script/z>w} {yw}
    {<script>a</scriptx>b</script>c}    {c}
    {<style>a</style}                   {}
    {<embed src=/x.swf>y}               {y}
    {<base href=/evil/><meta http-equiv=refresh content=0><link rel=stylesheet href=/x.css>y} {y}
    {<form action=javascript:alert(1)><input formaction=javascript:alert(1)><button>b</button></form>}
        {b}
    {<body onload=alert(1)>x}           {x}
}
comment {} {
    {a<!-- c -->b}                      {ab}
    {a<!-- <script>alert(1)</script> -->b} {ab}
    {a<!-->b}                           {ab}
    {a<!--->b}                          {ab}
    {a<!---->b}                         {ab}
    {a<!-- x --!>b}                     {ab}
    {a<!-- x -- >b -->c}                {ac}
    {a<!-- <!-- x --> -->b}             {a --&gt;b}
    {a<!-- never closed <b>x}           {a}
    {a<!--<img src=x onerror=alert(1)>-->b} {ab}
    {<!--><img src=x onerror=alert(1)>-->} {<img src="x">--&gt;}
    {<!---><img src=x onerror=alert(1)>-->} {<img src="x">--&gt;}
    {a<!DOCTYPE html>b}                 {ab}
    {a<![CDATA[<img src=x onerror=alert(1)>]]>b} {a]]&gt;b}
    {a<?xml version="1.0"?>b}           {ab}
    {a<?php echo 1 ?>b}                 {ab}
    {a<!x>b}                            {ab}
    {a<! never closed}                  {a}
    {a</ b>c}                           {ac}
    {a</>b}                             {ab}
    {a</1>b}                            {ab}
    {a<!-- x -- y --->b}                {ab}
}
differential {} {
    {<a href="/x" title="a>b">c</a>}    {<a href="/x" title="a&gt;b">c</a>}
    {<a title="x" =">" href=javascript:alert(1)>y</a>} {<a title="x">&quot; href=javascript:alert(1)&gt;y</a>}
    {<a ="x>y" href=/z>q</a>}           {<a>y&quot; href=/z&gt;q</a>}
    {<a ==" x>y" href=/z>q</a>}         {<a href="/z">q</a>}
    {<a title=a"b'c href=/x>y</a>}      {<a title="a&quot;b&#39;c" href="/x">y</a>}
    {<a title = "x" href = /y>z</a>}    {<a title="x" href="/y">z</a>}
    {<a title=`x` href=/y>z</a>}        {<a title="`x`" href="/y">z</a>}
    {<a href=/x/>y</a>}                 {<a href="/x/">y</a>}
    {<img src=/x.png/>}                 {<img src="/x.png/">}
    {<b <i>x</i>}                       {<b>x</b>}
    {<b<i>x</i>}                        {x}
    {<<script>script>alert(1)<</script>/script>} {&lt;/script&gt;}
    {<scr<script>ipt>alert(1)</script>} {ipt&gt;alert(1)}
    {<a href=/x <b>y</b>}               {<a href="/x">y</a>}
    {<img """><script>alert(1)</script>">} {<img>&quot;&gt;}
    {<img src="x` `<script>alert(1)</script>"` `>} {<img>}
    {<img alt="x` `<script>alert(1)</script>"` `>} {<img alt="x` `&lt;script&gt;alert(1)&lt;/script&gt;">}
    {<a href="&#0000106&#0000097vascript:alert(1)">x</a>} {<a href="&amp;#0000106&amp;#0000097vascript:alert(1)">x</a>}
}
sites {-hosts {mysite.example www.mysite.example} -mailto yes} {
    {<a href=https://mysite.example/page>x</a>} {<a href="https://mysite.example/page">x</a>}
    {<a href=HTTP://WWW.MYSITE.EXAMPLE>x</a>} {<a href="HTTP://WWW.MYSITE.EXAMPLE">x</a>}
    {<a href=http://mysite.example:8080/?q#f>x</a>} {<a href="http://mysite.example:8080/?q#f">x</a>}
    {<img src=https://mysite.example/a.png>} {<img src="https://mysite.example/a.png">}
    {<a href=https://mysite.example.evil.example/>x</a>} {<a>x</a>}
    {<a href=https://evil.example/mysite.example>x</a>} {<a>x</a>}
    {<a href=https://mysite.example@evil.example/>x</a>} {<a>x</a>}
    {<a href=https://user:pw@mysite.example/>x</a>} {<a>x</a>}
    {<a href=https://mysite%2eexample/>x</a>} {<a>x</a>}
    {<a href=https:///mysite.example/>x</a>} {<a>x</a>}
    {<a href=https:mysite.example>x</a>} {<a>x</a>}
    {<a href=https://mysite.example.>x</a>} {<a>x</a>}
    {<a href=ftp://mysite.example/>x</a>} {<a>x</a>}
    {<a href=//mysite.example/>x</a>}   {<a>x</a>}
    {<a href=mailto:tom@example.com>x</a>} {<a href="mailto:tom@example.com">x</a>}
    {<a href=MAILTO:tom@example.com?subject=Fish%20%26%20Chips>x</a>} {<a href="MAILTO:tom@example.com?subject=Fish%20%26%20Chips">x</a>}
    {<a href="mailto:tom@example.com?body=<script>">x</a>} {<a href="mailto:tom@example.com?body=&lt;script&gt;">x</a>}
    "<a href=\"mail\tto:x@y\">x</a>"    {<a>x</a>}
    {<a href=javascript:alert(1)>x</a>} {<a>x</a>}
    {<img src=mailto:x@y>}              {<img src="mailto:x@y">}
}
narrow {-tags {a title b {}}} {
    {<a href=/x title=y>z</a><i>i</i><b>b</b>} {<a title="y">z</a>i<b>b</b>}
    {<img src=/x.png><p>p</p>}          {p}
}
wide {-tags {a {href title} div {title} span {} img {src alt} video {src poster} blockquote {cite}}} {
    {<div title=t>x<span>y</div>z}      {<div title="t">x<span>y</span></div>z}
    {<video src=/v.mp4 poster=javascript:alert(1)></video>} {<video src="/v.mp4"></video>}
    {<blockquote cite=https://evil.example/>q</blockquote><blockquote cite=/src>r</blockquote>}
        {<blockquote>q</blockquote><blockquote cite="/src">r</blockquote>}
    {<p>x</p>}                          {x}
    {<table><tr><td>t</td></tr></table><select><option>o</select>} {to}
}
tags {} {
    {<script src=/x.js>t}                {}
    {<SCRIPT SRC=/x.js>t}                {}
    <Script/src=/x.js>t                  {}
    "<script\x09src=/x.js>t"             {}
    <style>t                             {}
    <plaintext>t                         {}
    {<iframe title=x>t}                  {}
    {<base href=/evil/>t}                t
    <svg>t                               {}
    {<svg onload=alert(1)>t}             {}
    <math>t                              {}
    {<object data=/x.swf>t}              {}
    {<embed src=/x.swf>t}                t
    {<form action=/x>t}                  t
    {<input formaction=/x>t}             t
    {<button formaction=javascript:alert(1)>t} t
    {<meta http-equiv=refresh content="0;url=javascript:alert(1)">t} t
    {<link rel=stylesheet href=/x.css>t} t
    <textarea>t                          {}
    <title>t                             {}
    <template>t                          {}
    <noscript>t                          {}
    <xmp>t                               {}
    "<scr\x01ipt>t"                      t
    "<a\x01>t"                           t
    "<a\x0bhref=/x>t"                    t
    <a-b>t                               t
    <h7>t                                t
    <h1x>t                               t
    <1a>t                                {&lt;1a&gt;t}
    <p>t                                 <p>t</p>
    <P>t                                 <p>t</p>
    <h1>t                                <h1>t</h1>
    {<H6 title=x>t}                      <h6>t</h6>
    <br/>t                               <br>t
    {<br />t}                            <br>t
    <hr>t                                <hr>t
    {<strong onmouseover=alert(1)>t}     <strong>t</strong>
    {<blockquote cite=javascript:alert(1)>t} <blockquote>t</blockquote>
    </a>t                                t
    </A>t                                t
    </h1>t                               t
    {</a title=x>t}                      t
    "</a\x0a>t"                          t
    </a/>t                               t
    </script>t                           t
    </STYLE>t                            t
    </iframe>t                           t
    </>t                                 t
    {</ a>t}                             t
    <//a>t                               t
    </a-b>t                              t
    <>t                                  {&lt;&gt;t}
    {< a href=/x>t}                      {&lt; a href=/x&gt;t}
    "<\x09a>t"                           "&lt;\x09a&gt;t"
    {<!-- x>t}                           {}
    {<!-- x -->t}                        t
    <!--<script>alert(1)</script>-->t    t
    {<!DOCTYPE html>t}                   t
    {<![CDATA[<script>alert(1)</script>]]>t} {alert(1)]]&gt;t}
    {<?xml version="1.0"?>t}             t
    <!>t                                 t
    {<3 >t}                              {&lt;3 &gt;t}
    <=>t                                 {&lt;=&gt;t}
    <\"a\">t                             {&lt;&quot;a&quot;&gt;t}
    {<a href="/shop?item=1&amp;colour=red" onclick="steal()" title='Fish &amp; "Chips"'>t} {<a href="/shop?item=1&amp;colour=red" title="Fish &amp; &quot;Chips&quot;">t</a>}
    {<A HREF=/x TITLE=y>t}               {<a href="/x" title="y">t</a>}
    <a/href=/x>t                         {<a href="/x">t</a>}
    {<a title="x"/href=/y>t}             {<a title="x" href="/y">t</a>}
    "<a\x09href=/x>t"                    {<a href="/x">t</a>}
    "<a\x0ahref=/x\x0atitle=y>t"         {<a href="/x" title="y">t</a>}
    "<a\x0d\x0a\x09href=/x>t"            {<a href="/x">t</a>}
    {<a href>t}                          <a>t</a>
    {<a href="">t}                       {<a href="">t</a>}
    {<a title=x title=y>t}               {<a title="x">t</a>}
    {<a hr&#101;f=javascript:alert(1)>t} <a>t</a>
    {<a "href"=javascript:alert(1)>t}    <a>t</a>
    {<a xlink:href=javascript:alert(1)>t} <a>t</a>
    {<a style="background:url(javascript:alert(1))" href=/x>t} {<a href="/x">t</a>}
    {<a onclick=alert(1) ONMOUSEOVER=alert(2) href=/x>t} {<a href="/x">t</a>}
    {<a target=_blank href=/x>t}         {<a href="/x">t</a>}
    {<img src=/pics/fish.png alt=Fish width=10 height=20>t} {<img src="/pics/fish.png" alt="Fish" width="10" height="20">t}
    {<img src=x.png alt="<script>alert(1)</script>" onerror=alert(1) nowrap>t} {<img src="x.png" alt="&lt;script&gt;alert(1)&lt;/script&gt;">t}
    {<img srcset="/evil.png 2x" src=/ok.png>t} {<img src="/ok.png">t}
    {<img formaction=/x src=/ok.png>t}   {<img src="/ok.png">t}
    {<p title=x>t}                       <p>t</p>
    {<a title=&lt;b&gt;>t}               {<a title="&lt;b&gt;">t</a>}
    {<a title='&quot;&gt;&lt;script&gt;'>t} {<a title="&quot;&gt;&lt;script&gt;">t</a>}
    "<a title=\"x\x01y\">t"              "<a title=\"x\x01y\">t</a>"
    {<a title="unterminated href=/x>t}   {}
    {<a title='unterminated>t}           {}
    {<a href='javascript:alert(1)>t}     {}
    {<a href=javascript:alert(1) title=plain>t} {<a title="plain">t</a>}
    {<a href=JaVaScRiPt:alert(1)>t}      <a>t</a>
    {<a href=" javascript:alert(1)">t}   <a>t</a>
    "<a href=\"java\x09script:alert(1)\">t" <a>t</a>
    "<a href=\"\x01javascript:alert(1)\">t" <a>t</a>
    {<a href=vbscript:msgbox(1)>t}       <a>t</a>
    {<a href=data:text/html,<script>alert(1)</script>>t} {<a>alert(1)&gt;t</a>}
    {<a href=http://evil.example/>t}     <a>t</a>
    {<a href=//evil.example/>t}          <a>t</a>
    {<a href=/\evil.example>t}           <a>t</a>
    {<a href=\\evil.example>t}           <a>t</a>
    "<a href=\"/\x09/evil.example\">t"   <a>t</a>
    {<a href=javascript:alert(1) href=/second>t} <a>t</a>
    {<a href=/first href=javascript:alert(1)>t} {<a href="/first">t</a>}
    {<a href=/ok?next=http://x.example/>t} {<a href="/ok?next=http://x.example/">t</a>}
    {<a href=shop/item?id=2#top>t}       {<a href="shop/item?id=2#top">t</a>}
    {<a href=#top>t}                     {<a href="#top">t</a>}
    {<a href=?page=2>t}                  {<a href="?page=2">t</a>}
    {<img src=javascript:alert(1)>t}     <img>t
    {<img src=data:image/png;base64,AAAA>t} <img>t
    {<img src=//evil.example/x.png>t}    <img>t
    {<img src=/\evil.example/x.png>t}    <img>t
    {<img SRC=/ok.png>t}                 {<img src="/ok.png">t}
    {<img src=/ok.png src=javascript:alert(1)>t} {<img src="/ok.png">t}
    {<a href="java&#115;cript:alert(1)">t} {<a href="java&amp;#115;cript:alert(1)">t</a>}
    {<a href="javascript&colon;alert(1)">t} {<a href="javascript&amp;colon;alert(1)">t</a>}
    {<a href="/x&amp;#58;y">t}           {<a href="/x&amp;#58;y">t</a>}
}
tree {-tags {a {href title} b {} i {} em {} strong {} s {} u {} small {} big {} tt {} strike {} font {} code {} p {} br {} hr {} wbr {} pre {} listing {} blockquote {} ul {} ol {} li {} dl {} dt {} dd {} h1 {} h2 {} h3 {} h6 {} div {} span {} address {} dialog {} article {} section {} aside {} nav {} header {} footer {} main {} figure {} figcaption {} details {open} summary {} search {} center {} dir {} menu {} hgroup {} fieldset {} legend {} bgsound {} basefont {} img {src} mark {} abbr {} q {} sub {} sup {} ins {} del {} area {href} map {} param {} source {src} track {src} audio {src} video {src poster}}} {
    <li><address><div><li>x</address>SPOOF <li><address><div></div></address></li><li>xSPOOF</li>
    <li><dialog><div><li>x</dialog>SPOOF <li><dialog><div></div></dialog></li><li>xSPOOF</li>
    <dd><address><div><dt>x</address>SPOOF <dd><address><div></div></address></dd><dt>xSPOOF</dt>
    <dt><address><div><dd>x</address>SPOOF <dt><address><div></div></address></dt><dd>xSPOOF</dd>
    <h2><div><h1><bgsound><h1>x</h2>SPOOF <h2><div><h1><bgsound></h1><h1>x</h1>SPOOF</div></h2>
    <div><basefont>x</div>SPOOF <div><basefont>x</div>SPOOF
    <p>x<search>y</search>SPOOF</p> <p>x</p><search>y</search>SPOOF
    <p>x<dialog>y</dialog>z <p>x</p><dialog>y</dialog>z
    <li><p><li>x <li><p></p></li><li>x</li>
    <li><div><p><span><li>x <li><div><p><span></span></p></div></li><li>x</li>
    <li><article><li>x</article>y <li><article><li>x</li></article>y</li>
    <li><section><li>x <li><section><li>x</li></section></li>
    <li><span><li>x <li><span></span></li><li>x</li>
    <dd><li><dt>x <dd><li><dt>x</dt></li></dd>
    <dt><dd>x<dt>y <dt></dt><dd>x</dd><dt>y</dt>
    <li><dd>x<li>y <li><dd>x<li>y</li></dd></li>
    <ul><li>a<ol><li>b</ol>c</ul> <ul><li>a<ol><li>b</li></ol>c</li></ul>
    <li>a<ul></li>b</ul>c <li>a<ul>b</ul>c</li>
    <span>a<div></span>b</div>c <span>a<div>b</div>c</span>
    <span>a<p></span>b</p>c <span>a<p>b</p>c</span>
    <em>a<div></em>b</div>c <em>a<div></div></em>bc
    <b><i>x</b>y</i> <b><i>x</i></b>y
    <b>a<p>b</b>c</p>d <b>a<p>b</p></b>cd
    <h1>a<span><h2>b</h2>c</span></h1> <h1>a<span><h2>b</h2>c</span></h1>
    <h1>a</h3>b <h1>a</h1>b
    <h1><h2>x <h1></h1><h2>x</h2>
    <p><h1>x</h1>y <p></p><h1>x</h1>y
    {<a href=/1><div><a href=/2>x</a></div>} {<a href="/1"><div></div></a><a href="/2">x</a>}
    {<a href=/1><span><a href=/2>x} {<a href="/1"><span></span></a><a href="/2">x</a>}
    {<details open><summary>s</summary>d</details>} {<details open><summary>s</summary>d</details>}
    {<details open=open>x</details>} {<details open="open">x</details>}
    {<details OPEN>x</details>} {<details open>x</details>}
    <pre>a</pre><listing>b</listing> <pre>a</pre><listing>b</listing>
    <p><listing>x</listing> <p></p><listing>x</listing>
    x<wbr>y</wbr>z x<wbr>yz
    <bgsound><basefont>x</bgsound></basefont> <bgsound><basefont>x
    <font><font><font><font>x</font></font></font></font>y <font><font><font><font>x</font></font></font></font>y
    <big><tt><strike>x</big>y <big><tt><strike>x</strike></tt></big>y
    </p>x x
    x</br>y xy
    <p>a</p></p>b <p>a</p>b
    <center><dir><menu><li>x</center>y <center><dir><menu><li>x</li></menu></dir></center>y
    <fieldset><legend>l</legend><li>x</fieldset>y <fieldset><legend>l</legend><li>x</li></fieldset>y
    <hgroup><h1>a</h1><p>b</hgroup>c <hgroup><h1>a</h1><p>b</p></hgroup>c
    <figure><p>a<figcaption>b</figure>c <figure><p>a</p><figcaption>b</figcaption></figure>c
    <main><nav><aside><header><footer><li>x</main>y <main><nav><aside><header><footer><li>x</li></footer></header></aside></nav></main>y
    <address><p>a<address>b <address><p>a</p><address>b</address></address>
    <div><li>a<div><li>b</div></div> <div><li>a<div></div></li><li>b</li></div>
    <li>a<address>b<li>c <li>a<address>b</address></li><li>c</li>
    <dialog><li>a<li>b</dialog> <dialog><li>a</li><li>b</li></dialog>
    <search><li>a<search><li>b <search><li>a<search></search></li><li>b</li></search>
    {<map><area href=/x><area href=//evil.example></map>} {<map><area href="/x"><area></map>}
    {<video src=/v.mp4><source src=/a.mp4><track src=/t.vtt></video>} {<video src="/v.mp4"><source src="/a.mp4"><track src="/t.vtt"></video>}
    {<audio src=javascript:alert(1)>a</audio>} <audio>a</audio>
    <mark><abbr><q><sub><sup><ins><del>x</li>y <mark><abbr><q><sub><sup><ins><del>xy</del></ins></sup></sub></q></abbr></mark>
    <p>a<ul>b<p>c</ul>d <p>a</p><ul>b<p>c</p></ul>d
}
dropped {} {
    {<svg><style><img src=x onerror=alert(1)></style></svg>LEAK} {<img src="x">LEAK}
    {<svg><![CDATA[</svg>LEAK]]></svg>} {}
    <template><template></template>LEAK</template> {}
    <svg><svg></svg>LEAK</svg> {}
    <math><math></math>LEAK</math> {}
    <object><object></object>LEAK</object> {}
    {<svg><title a="</svg>">LEAK</title></svg>} {}
    <script><!--<script></script>LEAK</script> {}
    <object><select></object>LEAK</select></object>x x
    <template><select></template>LEAK LEAK
    <svg><foreignObject><div></svg>LEAK {}
    <svg><foreignObject></svg>LEAK LEAK
    <svg><p>LEAK <p>LEAK</p>
    {<svg><font color=red>LEAK} LEAK
    <svg><font>LEAK {}
    <math><mtext><table><mglyph><style></math>LEAK {}
    {<math><annotation-xml encoding=text/html><style></math>LEAK</style>} {}
    <math><annotation-xml><style></math>LEAK</style> LEAK
    <object><template></object>LEAK</template></object> {}
    <object><table></object>LEAK {}
    <object><td></object>LEAK LEAK
    <template><svg></template>LEAK LEAK
    <template><svg><template></template>LEAK</template> {}
    <svg></p>LEAK LEAK
    <svg></br>LEAK LEAK
    <object><svg></object>LEAK LEAK
    <object><svg><foreignObject></object>LEAK {}
    <noscript></noscript>LEAK LEAK
    {<noscript><p title="</noscript>">LEAK} {&quot;&gt;LEAK}
    <script>a<!--b--><script>c</script>LEAK LEAK
    <script><!--<script>x</script>LEAK</script> {}
    <script><!--<script>x-->LEAK</script> {}
    <script><!-->LEAK</script> {}
    <svg><desc><style></svg>LEAK</style> {}
    <svg><desc></svg>LEAK LEAK
    <math><mi><style></math>LEAK</style> {}
    <math><mi></math>LEAK LEAK
    <svg><math></math></svg>LEAK LEAK
    <math><svg></svg>LEAK</math> {}
    <template><math><mi><p></template>LEAK LEAK
    <object><p><div></object>LEAK LEAK
    <object><li><ul></li></object>LEAK LEAK
    <template><!--</template>-->LEAK</template> {}
    {<object><![CDATA[</object>]]>LEAK} {}
    {<svg><![CDATA[x]]></svg>LEAK} LEAK
    {<svg><foreignObject><![CDATA[</svg>]]>LEAK} {}
    <svg><a><b></svg>LEAK <b>LEAK</b>
    <object><applet></object>LEAK</applet></object> {}
    <svg><SVG></svg>LEAK</svg> {}
    <svg><foreignobject><svg></svg></foreignobject></svg>LEAK LEAK
    <object><marquee></object>LEAK {}
    <object><button></object>LEAK LEAK
    <object><form></form></object>LEAK LEAK
    {<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>LEAK} {}
    {<script>x</script >y<script><!--<script>a</script>LEAK</script>z} yz
    <script><!--</script>y y
    <script><!--<script></script>--></script>y y
    <script><!--<SCRIPT>x</SCRIPT>LEAK</script>y y
    <style><!--</style>y y
    <template><script></template>LEAK</script></template>y y
    <template><style></template>LEAK</style></template>y y
    <template><textarea></template>LEAK</textarea></template>y y
    <template><plaintext></template>LEAK {}
    <svg><script></svg>y y
    <svg><style></svg>y y
    <svg><title></svg>y y
    <svg><textarea></svg>y y
    <math><style></math>y y
    <svg/>y y
    {<svg />y} y
    {<svg a=b/>LEAK</svg>y} y
    {<svg a="b"/>y} y
    <math/>y<math>LEAK</math>z yz
    <template/>LEAK</template>y y
    {<object data=/x.swf><param name=x value=y>LEAK</object>y} y
    <noembed><b>LEAK</noembed>y y
    {<noframes></noframes >y} y
    <iframe><iframe></iframe>y y
    <title><b>LEAK</title>y y
    {<textarea></textarea x>y} y
    <xmp></xmp/>y y
    <svg><foreignObject><p>LEAK</p></foreignObject></svg>y y
    <svg><foreignObject><math><mi><svg></svg></mi></math></foreignObject>LEAK</svg>y y
    <svg><desc><svg><p>x</p></svg></desc></svg>y y
    {<math><annotation-xml encoding="TEXT/HTML"><p>LEAK</p></annotation-xml></math>y} y
    {<math><annotation-xml encoding=application/xhtml+xml><b>LEAK</math>y} {}
    <math><mi><mglyph></math>y y
    {<svg><font size=4>x</font>y} xy
    {<svg><font face>x</font>y} xy
    <svg><!--</svg>-->LEAK</svg>y y
    {<svg><?x </svg>?>LEAK</svg>y} y
    {<svg></svg x="</svg>">y} y
    {<b><svg></b><style><p>LEAK</style>y} <b></b>
    {<mi><math></mi>x<object><b>LEAK</object>y} {}
    {<svg><foreignObject><div></b>LEAK</svg>y} {}
    {<svg><g></svg>y} y
    {<svg><foreignObject></foreignObject>LEAK</svg>y} y
    {<svg><foreignObject><math><svg></foreignObject>LEAK<b>M</b></svg>y} y
    {<p><b></p><math><mtext>x<mglyph><xmp></mglyph></math>LEAK</xmp>y} {<p><b></b></p>}
    {<b>x</b><math><mi>x</mi></math>y} {<b>x</b>y}
    {<svg><clipPath></clippath>LEAK</svg>y} {}
    {<template><table><td><svg></table><style></template>LEAK</style>y} {}
    {<template><h1><svg></h2><style></template>LEAK</style>y} {}
    {<template><form><svg></form><textarea></template>LEAK</textarea>y} {}
}
names {-tags {a {href id name} img {src name usemap} map {name} area {href} label {for} span {id aria-labelledby} p {id}} -idprefix user-} {
    {<img name=getElementById src=/x.png>} {<img name="user-getElementById" src="/x.png">}
    {<a id=x name=y href=/z>t</a>} {<a id="user-x" name="user-y" href="/z">t</a>}
    {<p id="">x</p><p id>y</p>} <p>x</p><p>y</p>
    {<span aria-labelledby=" a  b ">x</span>} {<span aria-labelledby="user-a user-b">x</span>}
    {<label for=agree>x</label>} {<label for="user-agree">x</label>}
    {<img usemap=#m src=/x.png><map name=m><area href=/a></map>} {<img usemap="#user-m" src="/x.png"><map name="user-m"><area href="/a"></map>}
    {<img usemap=m src=/x.png>} {<img src="/x.png">}
    {<a name=location href=/x>t</a><img name=cookie>} {<a name="user-location" href="/x">t</a><img name="user-cookie">}
    {<p ID=Top>x</p>} {<p id="user-Top">x</p>}
}
links {-tags {img {src srcset attributionsrc alt} a {href ping attributionsrc itemid itemtype} blockquote {cite} q {cite} ins {cite} del {cite} video {src poster} source {src srcset} div {itemid itemtype background}}} {
    {<img src=/ok.png attributionsrc="https://evil.example/track">} {<img src="/ok.png">}
    {<img src=/ok.png attributionsrc>} {<img src="/ok.png" attributionsrc>}
    {<img attributionsrc="/a /b">} {<img attributionsrc="/a /b">}
    {<img attributionsrc="/a //evil.example/b">} <img>
    {<img srcset="/a.png 1x, /b.png 2x">} {<img srcset="/a.png 1x, /b.png 2x">}
    {<img srcset="/a.png 1x, //evil.example/b.png 2x">} <img>
    {<img srcset="/a.png,//evil.example/b.png">} {<img srcset="/a.png,//evil.example/b.png">}
    {<img srcset="javascript:alert(1)">} <img>
    {<img srcset="/a.png (foo)">} <img>
    {<img srcset=" , /a.png 100w">} {<img srcset=" , /a.png 100w">}
    {<img srcset="/a.png 1x,/b.png">} {<img srcset="/a.png 1x,/b.png">}
    {<img srcset="/a.png 1x,https://evil.example/b.png">} <img>
    {<img srcset="/a.png 1.5x 100w 20h, data:image/png;base64,AAAA 2x">} <img>
    {<img srcset>} <img>
    {<a href=/x ping="/p https://evil.example/p">t</a>} {<a href="/x">t</a>}
    {<a href=/x ping="/p /q">t</a>} {<a href="/x" ping="/p /q">t</a>}
    {<a href=/x itemid=//evil.example/x itemtype="https://schema.example/Person">t</a>} {<a href="/x">t</a>}
    {<a itemtype="/Person /Thing">t</a>} {<a itemtype="/Person /Thing">t</a>}
    {<blockquote cite=javascript:alert(1)>q</blockquote><q cite=/src>r</q>} {<blockquote>q</blockquote><q cite="/src">r</q>}
    {<ins cite=//evil.example>i</ins><del cite=/why>d</del>} {<ins>i</ins><del cite="/why">d</del>}
    {<video src=/v.mp4 poster=https://evil.example/p.png></video>} {<video src="/v.mp4"></video>}
    {<video><source srcset="/a.webm 1x, //evil.example/b.webm 2x" src=/c.webm></video>} {<video><source src="/c.webm"></video>}
    {<div background=//evil.example/x.png itemid=/ok>x</div>} {<div itemid="/ok">x</div>}
}
bare {-tags {details {open} ol {reversed start} img {src alt} a {href title download}}} {
    {<details open>x</details>} {<details open>x</details>}
    <details/open>x</details> {<details open>x</details>}
    {<details open open=x>x</details>} {<details open>x</details>}
    {<ol reversed start=3>x</ol>} {<ol reversed start="3">x</ol>}
    {<img src=/x alt>} {<img src="/x" alt>}
    {<a href=/x download>t</a>} {<a href="/x" download>t</a>}
    {<a title/href=/x>t</a>} {<a title href="/x">t</a>}
    {<a href/title=y>t</a>} {<a title="y">t</a>}
    {<a href title=y>t</a>} {<a title="y">t</a>}
    {<img src=/x alt/>} {<img src="/x" alt>}
}
rel {-tags {a {href rel title}} -rel {nofollow ugc} -hosts mysite.example} {
    {<a href=/x rel=opener>t</a>} {<a href="/x" rel="nofollow ugc">t</a>}
    {<a title=t>x</a>} {<a title="t">x</a>}
    {<a href=javascript:alert(1) title=t>x</a>} {<a title="t">x</a>}
    {<a rel="noopener" href=https://mysite.example/>t</a>} {<a href="https://mysite.example/" rel="nofollow ugc">t</a>}
}
}

# Returns count comments made of the pieces that matter to a tokenizer, a
# sanitizer and a URL parser, from the seed seed: brackets, quotes, '=',
# '/', white space and control bytes, entity and comment openers, tag and
# attribute names, schemes and hosts.
proc sanitizeRandomComments {seed count} {
    set pieces {}
    lappend pieces < > </ /> = \" ' / ! - -- ? & # \; : \\ \t \n \f \r " " \v \x00 \x01 \x7f
    lappend pieces a b i p li ul h1 img br script style svg math textarea title xmp
    lappend pieces iframe noscript template plaintext div table
    lappend pieces href src title alt onerror onclick style srcset xlink:href formaction
    lappend pieces javascript: java\tscript: JaVaScRiPt: data: mailto:x@y.example
    lappend pieces https://mysite.example/ http://evil.example/ // /x ?q #f
    lappend pieces <!-- --> --!> <! <? \]\]> <!\[CDATA\[ &amp\; &lt\; &#106\; &#x6A\; &quot\;
    lappend pieces alert(1) x y z \u00e9 \u20ac
    set comments {}
    expr {srand($seed)}
    for {set i 0} {$i < $count} {incr i} {
        set comment ""
        for {set j [expr {1 + int(rand() * 40)}]} {$j > 0} {incr j -1} {
            append comment [lindex $pieces [expr {int(rand() * [llength $pieces])}]]
        }
        lappend comments $comment
    }
    return $comments
}

# Returns count comments of whole start and end tags of the elements that
# browsers nest by rules (blocks closing a p, lists, headings, a), with a
# little text, from the seed seed: what the sanitizer must close in the
# order a browser will.
proc sanitizeRandomTagSoup {seed count} {
    set pieces {x y < >}
    foreach tag {a b i em strong p li ul ol h1 h2 div span pre blockquote dl dt dd} {
        lappend pieces <$tag> </$tag>
    }
    lappend pieces {<a href=/x>} <hr> <br> {<img src=/i>}
    set comments {}
    expr {srand($seed)}
    for {set i 0} {$i < $count} {incr i} {
        set comment ""
        for {set j [expr {1 + int(rand() * 60)}]} {$j > 0} {incr j -1} {
            append comment [lindex $pieces [expr {int(rand() * [llength $pieces])}]]
        }
        lappend comments $comment
    }
    return $comments
}
