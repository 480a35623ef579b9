#pragma once
// A small, strict XML reader for checking the SVG pictures the app writes: elements with
// attributes, character data and the five named entities and character references. It
// refuses what an XML parser refuses (unclosed or mismatched tags, unquoted or repeated
// attributes, a bare '&' or '<', text outside the root), with the offset where it failed.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng::test {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // character data directly inside, entities resolved
  std::vector<std::unique_ptr<XmlElement>> children;

  std::string Attr(const std::string& key) const {
    auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
  }
  double Number(const std::string& key) const;
  // Every element below (and including) this one with that name, in document order.
  void Collect(const std::string& tag, std::vector<const XmlElement*>& out) const;
  // The text of its <title> child, or empty.
  std::string Title() const;
};

// Null with `error` set when `text` is not well-formed.
std::unique_ptr<XmlElement> ParseXml(std::string_view text, std::string* error);

}  // namespace eng::test
