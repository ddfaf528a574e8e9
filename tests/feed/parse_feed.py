#!/usr/bin/python3
"""Reads an RSS document on standard input and prints what a feed reader makes of it, as JSON.

Uses the Universal Feed Parser (Debian's python3-feedparser), so the tests see titles, links,
dates and summaries the way a reader shows them, entities and CDATA already resolved.
"""
import json
import sys
import time

import feedparser

document = feedparser.parse(sys.stdin.buffer.read())


def utc(parsed):
    return time.strftime("%Y-%m-%dT%H:%M:%S", parsed) if parsed else ""


json.dump({
    "wellFormed": not document.bozo,
    "error": str(document.get("bozo_exception", "")),
    "version": document.get("version", ""),
    "title": document.feed.get("title", ""),
    "link": document.feed.get("link", ""),
    "description": document.feed.get("subtitle", ""),
    "entries": [{
        "title": entry.get("title", ""),
        "link": entry.get("link", ""),
        "guid": entry.get("id", ""),
        "guidIsLink": bool(entry.get("guidislink", False)),
        "published": entry.get("published", ""),
        "publishedUtc": utc(entry.get("published_parsed")),
        "summary": entry.get("summary", ""),
    } for entry in document.entries],
}, sys.stdout, ensure_ascii=False)
