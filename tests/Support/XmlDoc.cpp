#include "tests/Support/XmlDoc.h"

#include <cctype>
#include <cstdlib>

namespace eng::test {

double XmlElement::Number(const std::string& key) const {
  return std::strtod(Attr(key).c_str(), nullptr);
}

void XmlElement::Collect(const std::string& tag, std::vector<const XmlElement*>& out) const {
  if (name == tag) out.push_back(this);
  for (const auto& child : children) child->Collect(tag, out);
}

std::string XmlElement::Title() const {
  for (const auto& child : children)
    if (child->name == "title") return child->text;
  return {};
}

namespace {

class Reader {
 public:
  Reader(std::string_view s, std::string* error) : s_(s), error_(error) {}

  std::unique_ptr<XmlElement> Document() {
    if (Starts("<?xml") && !SkipPast("?>")) return Fail("the XML declaration is not closed");
    SkipMisc();
    if (!Starts("<")) return Fail("no root element");
    auto root = Element();
    if (!root) return nullptr;
    SkipMisc();
    if (i_ != s_.size()) return Fail("content after the root element");
    return root;
  }

 private:
  std::unique_ptr<XmlElement> Fail(const std::string& why) {
    if (error_->empty()) *error_ = why + " at offset " + std::to_string(i_);
    return nullptr;
  }
  bool Starts(std::string_view p) const { return s_.substr(i_, p.size()) == p; }
  bool SkipPast(std::string_view p) {
    const size_t at = s_.find(p, i_);
    if (at == std::string_view::npos) return false;
    i_ = at + p.size();
    return true;
  }
  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
      ++i_;
  }
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (Starts("<!--")) {
        if (!SkipPast("-->")) return;
      } else {
        return;
      }
    }
  }
  static bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
           c == '.';
  }
  std::string Name() {
    const size_t start = i_;
    while (i_ < s_.size() && NameChar(s_[i_])) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }
  // Character data up to `stop`, entities resolved; false on a bare '&' or '<'.
  bool CharData(char stop, std::string& out) {
    while (i_ < s_.size() && s_[i_] != stop) {
      const char c = s_[i_];
      if (c == '<') return false;
      if (c != '&') {
        out += c;
        ++i_;
        continue;
      }
      const size_t semi = s_.find(';', i_);
      if (semi == std::string_view::npos || semi - i_ > 10) return false;
      const std::string_view ref = s_.substr(i_ + 1, semi - i_ - 1);
      if (ref == "amp")
        out += '&';
      else if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        char* end = nullptr;
        const std::string digits(ref.substr(ref[1] == 'x' ? 2 : 1));
        const long cp = std::strtol(digits.c_str(), &end, ref[1] == 'x' ? 16 : 10);
        if (digits.empty() || *end || cp <= 0) return false;
        out += cp < 0x80 ? static_cast<char>(cp) : '?';
      } else {
        return false;
      }
      i_ = semi + 1;
    }
    return true;
  }

  std::unique_ptr<XmlElement> Element() {
    ++i_;  // '<'
    auto e = std::make_unique<XmlElement>();
    e->name = Name();
    if (e->name.empty()) return Fail("an element without a name");
    for (;;) {
      const size_t before = i_;
      SkipSpace();
      if (Starts("/>")) {
        i_ += 2;
        return e;
      }
      if (Starts(">")) {
        ++i_;
        break;
      }
      if (i_ == before) return Fail("no space before an attribute of <" + e->name + ">");
      const std::string key = Name();
      if (key.empty()) return Fail("a bad attribute in <" + e->name + ">");
      SkipSpace();
      if (!Starts("=")) return Fail("attribute " + key + " has no value");
      ++i_;
      SkipSpace();
      if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\''))
        return Fail("attribute " + key + " is not quoted");
      const char quote = s_[i_++];
      std::string value;
      if (!CharData(quote, value) || i_ >= s_.size()) return Fail("a bad value of " + key);
      ++i_;
      if (!e->attributes.emplace(key, value).second) return Fail("attribute " + key + " twice");
    }
    for (;;) {
      if (!CharData('<', e->text)) return Fail("a bare & or < in <" + e->name + ">");
      if (i_ >= s_.size()) return Fail("<" + e->name + "> is not closed");
      if (Starts("<!--")) {
        if (!SkipPast("-->")) return Fail("a comment is not closed");
      } else if (Starts("</")) {
        i_ += 2;
        const std::string closing = Name();
        SkipSpace();
        if (closing != e->name || !Starts(">"))
          return Fail("</" + closing + "> closes <" + e->name + ">");
        ++i_;
        return e;
      } else {
        auto child = Element();
        if (!child) return nullptr;
        e->children.push_back(std::move(child));
      }
    }
  }

  std::string_view s_;
  std::string* error_;
  size_t i_ = 0;
};

}  // namespace

std::unique_ptr<XmlElement> ParseXml(std::string_view text, std::string* error) {
  error->clear();
  return Reader(text, error).Document();
}

}  // namespace eng::test
