"""Pages written byte by byte as the programs that make most of the HTML on a system write
them, and an independent reading of a page (Python's html.parser) to compare a page before
and after a tool rewrote it."""
from html.parser import HTMLParser

# Sphinx (XHTML): every empty tag closed with " />", a charset meta tag first, docutils'
# meta directive writing the content attribute before the name, a style element in the head.
SPHINX = (
    b'<!DOCTYPE html>\n'
    b'<html lang="en" data-content_root="./">\n'
    b'  <head>\n'
    b'    <meta charset="utf-8" />\n'
    b'    <meta name="viewport" content="width=device-width, initial-scale=1.0" />'
    b'<meta content="guide, install" name="keywords" />\n'
    b'<meta content="How to install &amp; run it" name="description" />\n\n'
    b'    <title>Install &#8212; Project 1.0 documentation</title>\n'
    b'    <link rel="stylesheet" type="text/css" href="_static/pygments.css?v=d1102ebc" />\n'
    b'    <style>div.body { min-width: 360px; }</style>\n'
    b'  </head><body>\n'
    b'    <div class="body" role="main">\n'
    b'  <section id="install">\n'
    b'<h1>Install<a class="headerlink" href="#install" title="Link">\xc2\xb6</a></h1>\n'
    b'<p>Run <code class="docutils literal"><span class="pre">make</span></code> &amp; '
    b'wait.</p>\n'
    b'</section>\n'
    b'    </div>\n'
    b'  </body>\n'
    b'</html>\n')

# DocBook through the SGML stylesheets (jade): upper-case tags with a line break before
# every ">" and between attributes, keywords written over two lines.
DOCBOOK = (
    b'<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN">\n'
    b'<HTML\n'
    b'><HEAD\n'
    b'><TITLE\n'
    b'>The Manual &#8212; Chapter 1</TITLE\n'
    b'><META\n'
    b'NAME="GENERATOR"\n'
    b'CONTENT="Modular DocBook HTML Stylesheet Version 1.79"><META\n'
    b'NAME="Keywords"\n'
    b'CONTENT="manual, chapter"><LINK\n'
    b'REL="HOME"\n'
    b'TITLE="The Manual"\n'
    b'HREF="index.html"></HEAD\n'
    b'><BODY\n'
    b'CLASS="CHAPTER"\n'
    b'BGCOLOR="#FFFFFF"\n'
    b'TEXT="#000000"\n'
    b'><DIV\n'
    b'CLASS="CHAPTER"\n'
    b'><H1\n'
    b'><A\n'
    b'NAME="INTRO"\n'
    b'></A\n'
    b'>Chapter 1. Introduction</H1\n'
    b'><P\n'
    b'>Read this first.</P\n'
    b'></DIV\n'
    b'></BODY\n'
    b'></HTML\n'
    b'>\n')

# DocBook through the XSL stylesheets (XHTML): the whole head on one line, every empty tag
# closed with " />", the name attribute first, a style element after the meta tags.
DOCBOOK_XSL = (
    b'<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
    b'<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
    b'"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n'
    b'<html xmlns="http://www.w3.org/1999/xhtml"><head>'
    b'<meta http-equiv="Content-Type" content="text/html; charset=UTF-8" />'
    b'<title>Chapter\xc2\xa02.\xc2\xa0Setup</title>'
    b'<link rel="stylesheet" type="text/css" href="docbook.css" />'
    b'<meta name="generator" content="DocBook XSL Stylesheets V1.79.1" />'
    b'<meta name="keywords" content="setup, install" />'
    b'<link rel="home" href="index.html" title="The Guide" />'
    b'<style type="text/css">div.chapter { margin: 1em; }</style></head>'
    b'<body><div class="chapter"><h1 class="title">Setup</h1>'
    b'<p>Install &amp; run.</p></div></body></html>\n')

# A hand-written Latin-1 page that says so in the http-equiv form.
LATIN1 = (
    b'<html>\r\n<head>\r\n'
    b'<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">\r\n'
    b'<title>Caf\xe9 cr\xe8me</title>\r\n'
    b'<meta name="author" content="Ren\xe9e">\r\n'
    b'</head>\r\n<body>\r\n<p>Fa\xe7ade &amp; na\xefve</p>\r\n</body>\r\n</html>\r\n')


def mixed_breaks(page):
    """The page with CR LF after every second line and LF after the others, as a page edited
    on two systems has them."""
    lines = page.split(b"\n")
    return b"".join(line + (b"\r\n" if i % 2 else b"\n")
                    for i, line in enumerate(lines[:-1])) + lines[-1]


class Reading(HTMLParser):
    """What a browser takes from a page: the title, the meta tags' values by name, the text
    of the body and the number of elements of each name."""

    def __init__(self, page, encoding="utf-8"):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.meta = {}
        self.body_text = ""
        self.elements = {}
        self._in_title = False
        self._in_body = False
        self.feed(page.decode(encoding))
        self.close()

    def handle_starttag(self, tag, attrs):
        self.elements[tag] = self.elements.get(tag, 0) + 1
        attrs = dict(attrs)
        if tag == "title":
            self._in_title = True
        elif tag == "body":
            self._in_body = True
        elif tag == "meta" and "name" in attrs:
            self.meta[attrs["name"].lower()] = attrs.get("content")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        elif self._in_body:
            self.body_text += data
