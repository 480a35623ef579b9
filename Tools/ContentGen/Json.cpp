#include "ContentGen/Json.h"

#include "ContentGen/Files.h"

namespace contentgen {

std::string Cat(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  return out;
}

std::optional<json> ParseJson(std::string_view text) {
  json value = json::parse(text.begin(), text.end(), nullptr, false, true);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

const json* Member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

Params::Params(const json& value, std::string where, std::vector<std::string>& problems)
    : value_(value),
      where_(std::move(where)),
      problems_(problems),
      problemsAtStart_(problems.size()) {
  if (!value_.is_object()) Problem("expected an object");
}

const json* Params::Raw(std::string_view key) {
  used_.emplace(key);
  return Member(value_, key);
}

bool Params::Has(std::string_view key) { return Raw(key) != nullptr; }

const json* Params::Typed(std::string_view key, bool (json::*test)() const noexcept,
                          std::string_view what) {
  const json* v = Raw(key);
  if (v && !(v->*test)()) {
    Problem(Cat({"\"", key, "\" must be ", what}));
    return nullptr;
  }
  return v;
}

double Params::Num(std::string_view key, double fallback) {
  const json* v = Typed(key, &json::is_number, "a number");
  return v ? v->get<double>() : fallback;
}

int Params::Int(std::string_view key, int fallback) {
  const json* v = Typed(key, &json::is_number_integer, "a whole number");
  return v ? v->get<int>() : fallback;
}

bool Params::Flag(std::string_view key, bool fallback) {
  const json* v = Typed(key, &json::is_boolean, "true or false");
  return v ? v->get<bool>() : fallback;
}

std::string Params::Str(std::string_view key, std::string fallback) {
  const json* v = Typed(key, &json::is_string, "a string");
  return v ? v->get<std::string>() : fallback;
}

std::string Params::Text(std::string_view key, std::string fallback) {
  const json* v = Raw(key);
  if (v && (v->is_number() || v->is_boolean())) return Dump(*v);
  return Str(key, std::move(fallback));
}

std::optional<std::vector<double>> Params::Nums(std::string_view key, size_t count) {
  const json* v = Raw(key);
  if (!v) return std::nullopt;
  bool good = v->is_array() && (count == 0 || v->size() == count);
  std::vector<double> out;
  if (good) {
    for (const json& e : *v) {
      if (!e.is_number())
        good = false;
      else
        out.push_back(e.get<double>());
    }
  }
  if (!good) {
    Problem(Cat(
        {"\"", key, "\" must be a list of ", count ? std::to_string(count) + " " : "", "numbers"}));
    return std::nullopt;
  }
  return out;
}

uint64_t Params::Seed(std::string_view key, uint64_t fallback) {
  const json* v = Raw(key);
  if (!v) return fallback;
  if (v->is_number_integer()) return static_cast<uint64_t>(v->get<int64_t>());
  if (v->is_string()) return Fnv1a(v->get<std::string>());
  Problem(Cat({"\"", key, "\" must be a string or a whole number"}));
  return fallback;
}

void Params::Problem(const std::string& message) { problems_.push_back(where_ + ": " + message); }

void Params::CheckAllUsed() {
  if (!value_.is_object()) return;
  for (auto it = value_.begin(); it != value_.end(); ++it) {
    if (!used_.count(it.key())) Problem("unknown key \"" + it.key() + "\"");
  }
}

}  // namespace contentgen
