/*
 * Runs three table-driven tests of the type lookup. detect_file_type reads only the leading bytes
 * and returns a type or nothing. content_type_by_extension maps a name's extension to a type and
 * falls back to text/html. content_type_for combines the two. Each case array pairs an input with
 * its expected result, and every loop wraps one case in SCOPED_TRACE so that a failure names the
 * input that caused it. The helpers at and ftyp only build byte heads and hold no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support.hpp"
#include "tindrel/config/asset_lookup.hpp"

namespace {

using namespace std::string_literals;
using tindrel::config::content_type_by_extension;
using tindrel::config::content_type_for;
using tindrel::config::detect_file_type;
using tindrel::testing::bytes_of;

// Puts the signature after offset zero bytes, for formats whose mark is not at the start; the tar
// case uses 257, so the detector has to look at least that far into a head to pass it.
std::string at(std::size_t offset, const std::string& signature) { return std::string(offset, '\0') + signature; }

// Builds a box-style head of four bytes, the tag "ftyp", the four-character brand and four more
// bytes, so one helper yields the avif, heic, mp4, quicktime and m4a cases that differ only in
// brand.
std::string ftyp(const std::string& brand) { return "\x00\x00\x00\x18" "ftyp"s + brand + "\x00\x00\x02\x00"s; }

TEST(FileTypeDetector, KnowsSignaturesByTheirLeadingBytes) {
  struct Case {
    std::string head;
    std::optional<std::string> type;
  };
  // Heads use the s suffix so that embedded zero bytes stay in the std::string; a plain literal
  // converted through const char* would stop at its first zero byte.
  const Case cases[] = {
      // images
      {"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"s, "image/png"},
      {"\xff\xd8\xff\xe0\x00\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\x00"s, "image/gif"},
      {"GIF87a"s, "image/gif"},
      {"RIFF\x24\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x40\x00\x00\x00\x40\x00\x00\x00"s,
       "image/bmp"},
      {"\x00\x00\x01\x00\x01\x00\x20\x20"s, "image/vnd.microsoft.icon"},
      {"II*\x00\x08\x00"s, "image/tiff"},
      {ftyp("avif"), "image/avif"},
      {ftyp("heic"), "image/heic"},
      {"8BPS\x00\x01"s, "image/vnd.adobe.photoshop"},
      // video
      {ftyp("isom"), "video/mp4"},
      {ftyp("qt  "), "video/quicktime"},
      {"\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
      {"\x1a\x45\xdf\xa3\xa3\x42\x86\x81\x01\x42\x82\x88matroska"s, "video/x-matroska"},
      {"RIFF\x00\x00\x00\x00" "AVI LIST"s, "video/x-msvideo"},
      {"FLV\x01\x05"s, "video/x-flv"},
      // audio
      {"ID3\x04\x00"s, "audio/mpeg"},
      {"\xff\xfb\x90\x44"s, "audio/mpeg"},
      {"fLaC\x00\x00\x00\x22"s, "audio/x-flac"},
      {"OggS\x00\x02"s, "audio/ogg"},
      {"RIFF\x24\x08\x00\x00WAVEfmt "s, "audio/x-wav"},
      {"MThd\x00\x00\x00\x06"s, "audio/midi"},
      {ftyp("M4A "), "audio/mp4"},
      {"#!AMR\n"s, "audio/amr"},
      // archives
      {"PK\x03\x04\x14\x00"s, "application/zip"},
      {"\x1f\x8b\x08\x00"s, "application/gzip"},
      {"BZh91AY&SY"s, "application/x-bzip2"},
      {"\xfd" "7zXZ\x00\x00"s, "application/x-xz"},
      {"7z\xbc\xaf\x27\x1c\x00\x04"s, "application/x-7z-compressed"},
      {"Rar!\x1a\x07\x01\x00"s, "application/vnd.rar"},
      {at(257, "ustar\x00" "00"s), "application/x-tar"},
      {"\x28\xb5\x2f\xfd\x24\x00"s, "application/zstd"},
      {"\x00" "asm\x01\x00\x00\x00"s, "application/wasm"},
      // documents
      {"%PDF-1.7\n"s, "application/pdf"},
      {"{\\rtf1\\ansi"s, "application/rtf"},
      {"%!PS-Adobe-3.0"s, "application/postscript"},
      {"PK\x03\x04"s + std::string(26, '\0') + "mimetypeapplication/epub+zip", "application/epub+zip"},
      {"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\x00"s, "application/x-ole-storage"},
      // fonts
      {"wOF2\x00\x01\x00\x00"s, "font/woff2"},
      // text kinds
      {"<!doctype html>\n<html>"s, "text/html"},
      {"<!DOCTYPE HTML PUBLIC"s, "text/html"},
      {"\n\t  <html lang=\"en\">"s, "text/html"},
      {"\xef\xbb\xbf<HTML>"s, "text/html"},
      {"<!-- page -->"s, "text/html"},
      {"<p>hello</p>"s, "text/html"},
      {"<?xml version=\"1.0\"?><svg/>"s, "text/xml"},
      {"#!/bin/sh\necho hi\n"s, "text/x-shellscript"},
      {"#!/usr/bin/env bash\n"s, "text/x-shellscript"},
      {"#! /bin/bash -e\n"s, "text/x-shellscript"},
      // unknown
      {"", std::nullopt},
      {"<pre>text</pre>"s, std::nullopt},  // "<p" must end at a blank or ">"
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, std::nullopt},
      {"#!/usr/bin/python3\n"s, std::nullopt},
      {"# comment\n/* /index.html 200\n"s, std::nullopt},
      {"{\"version\":1}"s, std::nullopt},
      {"(()=>{\"use strict\";})()"s, std::nullopt},
      {":root{--a:1}"s, std::nullopt},
      {"BM is not a bitmap"s, std::nullopt},
      {"\x89PN"s, std::nullopt},  // cut short
  };
  for (const Case& c : cases) {
    // PrintToString escapes the binary head so that the trace stays readable.
    SCOPED_TRACE(::testing::PrintToString(c.head));
    const auto detected = detect_file_type(bytes_of(c.head));
    if (c.type) {
      ASSERT_TRUE(detected.has_value());
      EXPECT_EQ(*detected, *c.type);
    } else {
      // gtest evaluates the message after << only when the expectation fails, which is exactly
      // when detected holds a value, so the dereference then prints the unexpected type.
      EXPECT_FALSE(detected.has_value()) << *detected;
    }
  }
}

TEST(ContentTypeByExtension, FollowsTheTableAndDefaultsToHtml) {
  // The expected types show matching is case-sensitive (app.JS falls back), uses the text after
  // the last dot (archive.tar.json gives JSON), and treats a dotless name as its whole extension,
  // so "js" matches while "_redirects" falls back to text/html.
  const std::pair<const char*, const char*> cases[] = {
      {"app.js", "text/javascript"},
      {"mod.mjs", "text/javascript"},
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.html", "text/html"},
      {"_routes.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.svg", "image/svg+xml"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.csv", "text/csv"},
      {"a.txt", "text/plain"},
      {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"},
      {"a.bin", "application/octet-stream"},
      {"logo.png", "text/html"},  // the table has no png
      {"_redirects", "text/html"},
      {"js", "text/javascript"},  // a name without "." is its own extension
      {"archive.tar.json", "application/json"},
      {"app.JS", "text/html"},
      {"dir.js/file", "text/html"},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(content_type_by_extension(name), type);
  }
}

TEST(ContentTypeFor, SvgByNameThenLeadingBytesThenExtension) {
  struct Case {
    const char* name;
    std::string body;
    const char* type;
  };
  // The order is name, then bytes, then extension: a .svg name wins even over an HTML body, a PNG
  // head wins over a .js name, XML bytes win over a .json name, and only undetected bodies such as
  // "hello" or the redirect rules reach the extension table.
  const Case cases[] = {
      {"drawing.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"drawing.svg", "<!doctype html><html>", "image/svg+xml"},
      {"logo.png", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"picture.js", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"index.html", "<!doctype html>\n<html>", "text/html"},
      {"assets", "<!doctype html>\n<html>", "text/html"},
      {"app.js", "(()=>{})()", "text/javascript"},
      {"notes.txt", "hello", "text/plain"},
      {"_redirects", "# rules\n/* /index.html 200\n", "text/html"},
      {"_routes.json", "{\"version\":1}", "application/json"},
      {"feed.xml.json", "<?xml version=\"1.0\"?>", "text/xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(content_type_for(c.name, bytes_of(c.body)), c.type);
  }
}

}  // namespace
