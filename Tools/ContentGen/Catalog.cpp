#include "ContentGen/Catalog.h"

#include <algorithm>
#include <map>
#include <set>

#include "ContentGen/Files.h"

namespace contentgen {

namespace {

// One card, combination, form or skill: the fields its templates can name as {field}.
using Item = std::map<std::string, json, std::less<>>;

struct Loader {
  std::vector<std::string>& problems;
  void Problem(const std::string& where, const std::string& what) {
    problems.push_back(where + ": " + what);
  }
};

bool Truthy(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) return !v.get<std::string>().empty();
  if (v.is_number()) return v.get<double>() != 0;
  return !v.empty();
}

std::string FieldText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return Dump(v);
}

bool IsNameChar(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9') ||
         c == '_';
}

// Fills in every {field}; a brace that does not start a field name stays as it is.
std::string Expand(const std::string& text, const Item& item, const std::string& where,
                   Loader& loader) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t end = i + 1;
    if (text[i] == '{') {
      while (end < text.size() && IsNameChar(text[end], end == i + 1)) ++end;
    }
    if (text[i] != '{' || end == i + 1 || end >= text.size() || text[end] != '}') {
      out += text[i++];
      continue;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    if (auto it = item.find(name); it != item.end()) {
      out += FieldText(it->second);
    } else {
      loader.Problem(where, "no field {" + name + "} here");
    }
    i = end + 1;
  }
  return out;
}

json ExpandAll(const json& v, const Item& item, const std::string& where, Loader& loader) {
  if (v.is_string()) {
    // A value that is one field and nothing else takes the field's own type, so numbers and
    // flags of an item can feed numeric recipe parameters.
    const std::string& text = v.get<std::string>();
    if (text.size() > 2 && text.front() == '{' && text.back() == '}') {
      auto it = item.find(std::string_view(text).substr(1, text.size() - 2));
      if (it != item.end()) return it->second;
    }
    return Expand(text, item, where, loader);
  }
  if (v.is_array()) {
    json out = json::array();
    for (const json& e : v) out.push_back(ExpandAll(e, item, where, loader));
    return out;
  }
  if (v.is_object()) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      out[it.key()] = ExpandAll(it.value(), item, where, loader);
    }
    return out;
  }
  return v;
}

std::optional<json> ReadJson(const std::filesystem::path& path, const char* name, Loader& loader) {
  std::optional<std::string> text = ReadFile(path);
  if (!text) {
    loader.Problem(name, Cat({"cannot read ", path.string()}));
    return std::nullopt;
  }
  std::optional<json> value = ParseJson(*text);
  if (!value) loader.Problem(name, "is not valid JSON");
  return value;
}

std::string Capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Every field of a card, all required: the tables are written by hand, and a card without its
// flags would silently lose or gain resources.
struct CardField {
  const char* name;
  bool text;  // else a flag
};
constexpr CardField kCardFields[] = {
    {"key", true},      {"lightColor", true},     {"eyeColor", true},  {"words", true},
    {"noTrans", false}, {"noTransInSolo", false}, {"haveVideo", false}};

// The list `key` of a table file, or nullptr after saying what is missing.
const json* TableList(const json& table, const char* key, const char* file, const char* what,
                      Loader& loader) {
  const json* list = Member(table, key);
  if (list && list->is_array()) return list;
  loader.Problem(file, Cat({"needs \"", key, "\": ", what}));
  return nullptr;
}

std::vector<Item> Cards(const json& roster, Loader& loader) {
  std::vector<Item> cards;
  const json* groups = TableList(roster, "groups", kRosterFile, "a list of card groups", loader);
  if (!groups) return cards;
  for (size_t g = 0; g < groups->size(); ++g) {
    const json& group = (*groups)[g];
    const std::string gw = std::string(kRosterFile) + ": groups[" + std::to_string(g) + "]";
    if (!group.is_array()) {
      loader.Problem(gw, "must be a list of cards");
      continue;
    }
    for (size_t c = 0; c < group.size(); ++c) {
      const json& card = group[c];
      std::string where = gw + "[" + std::to_string(c) + "]";
      const json* key = Member(card, "key");
      if (!key || !key->is_string() || key->get<std::string>().empty()) {
        loader.Problem(where, "needs \"key\": the card's name");
        continue;
      }
      where += Cat({" (", key->get<std::string>(), ")"});
      Item item;
      bool good = true;
      for (const CardField& field : kCardFields) {
        const json* v = Member(card, field.name);
        if (!v || v->is_string() != field.text || (!field.text && !v->is_boolean())) {
          loader.Problem(where, Cat({"\"", field.name, "\" must be ",
                                     field.text ? "a string" : "true or false"}));
          good = false;
        } else {
          item[field.name] = *v;
        }
      }
      if (!good) continue;
      item["Key"] = Capitalised(key->get<std::string>());
      item["group"] = g + 1;
      cards.push_back(std::move(item));
    }
  }
  return cards;
}

std::vector<Item> Combinations(const json& table, Loader& loader) {
  std::vector<Item> rows;
  const json* list = TableList(table, "rows", kCombinationsFile, "a list of combinations", loader);
  if (!list) return rows;
  for (size_t r = 0; r < list->size(); ++r) {
    const json& row = (*list)[r];
    const std::string where = std::string(kCombinationsFile) + ": rows[" + std::to_string(r) + "]";
    const json* keys = Member(row, "keys");
    const json* name = Member(row, "combination");
    bool good = keys && keys->is_array() && !keys->empty();
    std::string cards;
    if (good) {
      for (const json& k : *keys) {
        if (!k.is_string() || k.get<std::string>().empty())
          good = false;
        else
          cards += Cat({cards.empty() ? "" : " ", k.get<std::string>()});
      }
    }
    if (!good) loader.Problem(where, "\"keys\" must be a list of card names");
    if (!name || !name->is_string() || name->get<std::string>().empty()) {
      loader.Problem(where, "\"combination\" must be a non-empty string");
      good = false;
    }
    if (!good) continue;
    rows.push_back(Item{{"key", *name}, {"cards", cards}, {"count", keys->size()}});
  }
  return rows;
}

std::vector<int> SkillNumbers(const json* list, const std::string& where, const char* field,
                              Loader& loader) {
  std::vector<int> out;
  if (!list) return out;
  bool good = list->is_array();
  if (good) {
    for (const json& n : *list) {
      if (!n.is_number_integer() || n.get<int>() < 1)
        good = false;
      else
        out.push_back(n.get<int>());
    }
  }
  if (!good) loader.Problem(where, Cat({"\"", field, "\" must be a list of numbers from 1"}));
  return out;
}

// Forms, and their skills as items of their own: "Kaelo" with skills [1, 2] gives the skills
// "KaeloSkill1" and "KaeloSkill2", which carry the form's fields too.
// The item sets written in content.json itself ("sets": {"form": [...], "voiceLine": [...]}):
// each item is an object with a "key" and plain fields. Forms also give their skills, as
// items of their own: "Kaelo" with "skills": [1, 2] gives "KaeloSkill1" and "KaeloSkill2",
// which carry the form's fields too.
void AuthoredSets(const json& content, Loader& loader,
                  std::map<std::string, std::vector<Item>>& sets) {
  const json* all = Member(content, "sets");
  if (!all) return;
  if (!all->is_object()) {
    loader.Problem(kContentFile, "\"sets\" must be an object of item lists");
    return;
  }
  for (auto set = all->begin(); set != all->end(); ++set) {
    const std::string name = set.key();
    const std::string setWhere = Cat({kContentFile, ": sets.", name});
    if (sets.count(name) || name == "skill") {
      loader.Problem(setWhere, "is made from the tables or the forms; choose another name");
      continue;
    }
    if (!set.value().is_array()) {
      loader.Problem(setWhere, "must be a list of items");
      continue;
    }
    std::vector<Item>& items = sets[name];
    for (size_t i = 0; i < set.value().size(); ++i) {
      const json& entry = set.value()[i];
      const std::string where = Cat({setWhere, "[", std::to_string(i), "]"});
      const json* key = Member(entry, "key");
      if (!key || !key->is_string() || key->get<std::string>().empty()) {
        loader.Problem(where, "needs \"key\"");
        continue;
      }
      Item item;
      for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.value().is_string() || it.value().is_boolean() || it.value().is_number()) {
          item[it.key()] = it.value();
        }
      }
      if (name == "form") {
        const std::vector<int> numbers =
            SkillNumbers(Member(entry, "skills"), where, "skills", loader);
        const std::vector<int> alt =
            SkillNumbers(Member(entry, "altSkills"), where, "altSkills", loader);
        for (int n : numbers) {
          Item skill = item;
          skill["form"] = *key;
          skill["n"] = n;
          skill["key"] = Cat({key->get<std::string>(), "Skill", std::to_string(n)});
          skill["alt"] = std::find(alt.begin(), alt.end(), n) != alt.end();
          sets["skill"].push_back(std::move(skill));
        }
      }
      items.push_back(std::move(item));
    }
  }
}

std::optional<Kind> ParseKind(const json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  const std::string s = v->get<std::string>();
  for (Kind k : {Kind::Audio, Kind::Sprite, Kind::Video, Kind::Data}) {
    if (s == KindName(k)) return k;
  }
  return std::nullopt;
}

// Whether every condition of "when" holds for the item: "field" or "!field".
bool When(const json* when, const Item& item, const std::string& where, Loader& loader) {
  if (!when) return true;
  std::vector<std::string> conditions;
  if (when->is_string()) {
    conditions.push_back(when->get<std::string>());
  } else if (when->is_array()) {
    for (const json& c : *when) {
      if (c.is_string()) conditions.push_back(c.get<std::string>());
    }
  }
  if (conditions.empty()) {
    loader.Problem(where, "\"when\" must be a field name, \"!field\", or a list of them");
    return false;
  }
  for (std::string c : conditions) {
    const bool negate = !c.empty() && c[0] == '!';
    if (negate) c.erase(0, 1);
    auto it = item.find(c);
    if (it == item.end()) {
      loader.Problem(where, "\"when\" names no field \"" + c + "\"");
      return false;
    }
    if (Truthy(it->second) == negate) return false;
  }
  return true;
}

struct Declared {
  std::string path;
  std::optional<Kind> kind;
  const json* recipe = nullptr;
};

Declared ReadDeclaration(const json& entry, const std::string& where, Loader& loader) {
  Declared d;
  const json* path = Member(entry, "path");
  if (!path || !path->is_string())
    loader.Problem(where, "needs \"path\"");
  else
    d.path = path->get<std::string>();
  d.kind = ParseKind(Member(entry, "kind"));
  if (!d.kind)
    loader.Problem(where, "\"kind\" must be \"audio\", \"sprite\", \"video\" or \"data\"");
  d.recipe = Member(entry, "recipe");
  if (!d.recipe || !d.recipe->is_object()) {
    loader.Problem(where, "needs \"recipe\": an object");
    d.recipe = nullptr;
  }
  return d;
}

void CheckKeys(const json& entry, std::initializer_list<const char*> allowed,
               const std::string& where, Loader& loader) {
  if (!entry.is_object()) {
    loader.Problem(where, "must be an object");
    return;
  }
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (std::none_of(allowed.begin(), allowed.end(),
                     [&](const char* a) { return it.key() == a; })) {
      loader.Problem(where, "unknown key \"" + it.key() + "\"");
    }
  }
}

void ReadPalette(const json& content, Catalog& catalog, Loader& loader) {
  const json* palette = Member(content, "palette");
  if (!palette) return;
  if (!palette->is_object()) {
    loader.Problem(kContentFile, "\"palette\" must be an object");
    return;
  }
  catalog.paletteSource = *palette;
  const Palette none;
  for (auto it = palette->begin(); it != palette->end(); ++it) {
    std::optional<Rgba> colour =
        it.value().is_string() ? none.Parse(it.value().get<std::string>()) : std::nullopt;
    if (!colour) {
      loader.Problem(Cat({kContentFile, ": palette.", it.key()}), "must be \"#rrggbb\"");
    } else {
      catalog.palette.Set(it.key(), *colour);
    }
  }
}

// The resources declared so far, each with its placeholders filled in and its path checked.
struct Declarations {
  Loader& loader;
  std::vector<Resource> resources;

  void Add(const Declared& d, const Item& item, const std::string& where) {
    if (!d.kind || !d.recipe || d.path.empty()) return;
    Resource r;
    r.path = Expand(d.path, item, where, loader);
    r.kind = *d.kind;
    r.recipe = ExpandAll(*d.recipe, item, where, loader);
    r.origin = where;
    if (std::string why = CheckResourcePath(r.path, r.kind); !why.empty()) {
      loader.Problem(where, Cat({"\"", r.path, "\": ", why}));
      return;
    }
    resources.push_back(std::move(r));
  }
};

// One template: a resource for each item of its set that passes "when" and "except".
void ExpandTemplate(const json& entry, const std::string& where,
                    const std::map<std::string, std::vector<Item>>& sets,
                    Declarations& declarations, std::vector<std::string>& notes) {
  Loader& loader = declarations.loader;
  CheckKeys(entry, {"each", "when", "except", "path", "kind", "recipe", "note"}, where, loader);
  const json* each = Member(entry, "each");
  auto set = each && each->is_string() ? sets.find(each->get<std::string>()) : sets.end();
  if (set == sets.end()) {
    loader.Problem(
        where, "\"each\" must name a set: \"card\", \"combination\", \"skill\" or one of \"sets\"");
    return;
  }
  std::set<std::string> except;
  if (const json* e = Member(entry, "except")) {
    for (const json& k : *e) {
      if (k.is_string()) except.insert(k.get<std::string>());
    }
    if (!e->is_array() || except.size() != e->size()) {
      loader.Problem(where, "\"except\" must be a list of distinct keys");
    }
  }
  const Declared d = ReadDeclaration(entry, where, loader);
  std::set<std::string> excepted;
  for (const Item& item : set->second) {
    auto keyField = item.find("key");
    const std::string key = keyField == item.end() ? std::string() : FieldText(keyField->second);
    const std::string itemWhere = Cat({where, " for ", set->first, " ", key});
    if (except.count(key)) {
      excepted.insert(key);
    } else if (When(Member(entry, "when"), item, itemWhere, loader)) {
      declarations.Add(d, item, itemWhere);
    }
  }
  for (const std::string& k : except) {
    if (!excepted.count(k)) {
      notes.push_back(Cat({where, ": \"except\" names ", k, ", which is no ", set->first}));
    }
  }
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Audio: return "audio";
    case Kind::Sprite: return "sprite";
    case Kind::Video: return "video";
    case Kind::Data: return "data";
  }
  return "data";
}

const char* WebExtension(Kind kind) {
  switch (kind) {
    case Kind::Audio: return ".mp3";
    case Kind::Video: return ".mp4";
    case Kind::Sprite:
    case Kind::Data: return "";
  }
  return "";
}

const char* KindExtension(Kind kind) {
  switch (kind) {
    case Kind::Audio: return ".wav";
    case Kind::Sprite: return ".png";
    case Kind::Video: return ".webm";
    case Kind::Data: return ".json";
  }
  return ".json";
}

std::string CheckResourcePath(const std::string& path, Kind kind) {
  if (path.empty() || path.size() > 240) return "a resource path must have 1 … 240 characters";
  const std::string root = kind == Kind::Audio    ? "Audio"
                           : kind == Kind::Sprite ? "Image"
                           : kind == Kind::Video  ? "Video"
                                                  : "Data";
  if (path.compare(0, root.size() + 1, root + "/") != 0) {
    return std::string("a resource of kind ") + KindName(kind) + " lives under \"" + root + "/\"";
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return "empty, \".\" or \"..\" path segment";
    if (part.front() == ' ' || part.back() == ' ')
      return "a path segment starts or ends with a space";
    for (unsigned char c : part) {
      if (c < 0x20 || c == 0x7f ||
          std::string_view("\\:*?\"<>|").find(char(c)) != std::string_view::npos) {
        return "a path must not hold control characters or any of \\ : * ? \" < > |";
      }
    }
    start = end + 1;
  }
  return {};
}

Catalog LoadCatalog(const std::filesystem::path& dataDir, std::vector<std::string>& problems) {
  Catalog catalog;
  Loader loader{problems};
  const std::optional<json> content = ReadJson(dataDir / kContentFile, kContentFile, loader);
  const std::optional<json> roster = ReadJson(dataDir / kRosterFile, kRosterFile, loader);
  const std::optional<json> table =
      ReadJson(dataDir / kCombinationsFile, kCombinationsFile, loader);
  if (!content || !roster || !table) return catalog;
  if (!content->is_object()) {
    loader.Problem(kContentFile, "must be an object");
    return catalog;
  }
  ReadPalette(*content, catalog, loader);

  std::map<std::string, std::vector<Item>> sets;
  sets["card"] = Cards(*roster, loader);
  sets["combination"] = Combinations(*table, loader);
  sets["skill"];
  AuthoredSets(*content, loader, sets);

  Declarations declarations{loader, {}};
  const json* fixed = Member(*content, "resources");
  if (fixed && !fixed->is_array()) loader.Problem(kContentFile, "\"resources\" must be a list");
  for (size_t i = 0; fixed && fixed->is_array() && i < fixed->size(); ++i) {
    const std::string where = Cat({kContentFile, ": resources[", std::to_string(i), "]"});
    CheckKeys((*fixed)[i], {"path", "kind", "recipe", "note"}, where, loader);
    declarations.Add(ReadDeclaration((*fixed)[i], where, loader), Item{}, where);
  }
  const json* templates = Member(*content, "templates");
  if (templates && !templates->is_array()) {
    loader.Problem(kContentFile, "\"templates\" must be a list");
  }
  for (size_t t = 0; templates && templates->is_array() && t < templates->size(); ++t) {
    const std::string where = Cat({kContentFile, ": templates[", std::to_string(t), "]"});
    ExpandTemplate((*templates)[t], where, sets, declarations, catalog.notes);
  }

  // One resource per path: the first declaration wins (two rows of the combination table may
  // share a key, and two families may name the same file), and a different second recipe is
  // mentioned once.
  std::vector<Resource>& declared = declarations.resources;
  std::map<std::string, size_t> byPath;
  for (size_t i = 0; i < declared.size(); ++i) {
    auto [it, fresh] = byPath.emplace(declared[i].path, i);
    const Resource& first = declared[it->second];
    if (!fresh && (first.kind != declared[i].kind || first.recipe != declared[i].recipe)) {
      catalog.notes.push_back(Cat({declared[i].path, ": declared again by ", declared[i].origin,
                                   "; keeping ", first.origin}));
    }
  }
  for (const auto& [path, index] : byPath) catalog.resources.push_back(std::move(declared[index]));
  return catalog;
}

}  // namespace contentgen
