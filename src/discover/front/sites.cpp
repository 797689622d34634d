// The call-site scan: every place in front-end code where an HTTP request is sent, with its verb
// and URL path. Client objects are followed through exports and imports, wrapper functions are
// found in passes (so wrappers of wrappers are found too) and every call of a wrapper becomes a
// site of its own, with the caller's argument put into the wrapper's URL.
#include <algorithm>
#include <iterator>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/by_size.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/front.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::front {

namespace {

constexpr size_t WRAPPER_PASSES = 5;
constexpr size_t MAX_CANDIDATES = 4;
constexpr size_t MAX_URL_EXPRESSION = 2048;  // bytes
constexpr std::string_view CALL_RULE = "front.http-call@1";
constexpr std::string_view WRAPPER_RULE = "front.http-wrapper@1";
// Stands for an unknown part of a caller's argument while it goes through a wrapper's template.
constexpr char UNKNOWN = '\x01';

bool is_library(std::string_view name) {
  for (std::string_view library : {"axios", "superagent", "ky", "redaxios", "ofetch"}) {
    if (name == library) return true;
  }
  return false;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct Scan {
  std::span<const endpoints::Input> files;
  const Resolve& resolve;
  Infos infos;
  std::vector<std::optional<std::set<std::string>>> client_names;
  Wrappers wrappers;
  /// For each file, the files before it that it imports from.
  std::vector<std::vector<size_t>> earlier_sources;
  /// The order in which per-file work is handed to threads.
  std::vector<size_t> order;

  // Calls `body(i)` for every file on every processor; each call keeps its results at index `i`.
  template <class Body>
  void each_file(Body&& body) const {
    clients::parallel_in(order, std::forward<Body>(body));
  }

  // The facts of each file depend on its own text only.
  void facts(Infos made) {
    order = clients::size_order(files);
    infos = std::move(made);
    infos.resize(files.size());
    earlier_sources.resize(files.size());
    each_file([&](size_t i) {
      if (!infos[i]) return;
      std::vector<size_t>& out = earlier_sources[i];
      for (const auto& [local, binding] : infos[i]->imports) {
        auto target = resolved(i, binding.first);
        if (target && *target < i && infos[*target]) out.push_back(*target);
      }
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    });
  }

  // Leaves the facts on every processor: a large tree's take long to free.
  void free_facts() {
    each_file([&](size_t i) { infos[i].reset(); });
  }

  std::optional<size_t> resolved(size_t file, uint32_t line) const {
    return resolve ? resolve(file, line) : std::nullopt;
  }

  // Client objects exported by a file and imported by others become client names there too.
  void clients() {
    std::set<std::pair<size_t, std::string>> exported;
    for (size_t i = 0; i < infos.size(); ++i) {
      if (!infos[i]) continue;
      for (const auto& [name, local] : infos[i]->exports) {
        if (infos[i]->clients.contains(local) && !is_library(local)) exported.emplace(i, name);
      }
    }
    client_names.resize(infos.size());
    for (size_t i = 0; i < infos.size(); ++i) {
      if (!infos[i]) continue;
      std::set<std::string> names = infos[i]->clients;
      for (const auto& [local, binding] : infos[i]->imports) {
        auto target = resolved(i, binding.first);
        if (target && exported.contains({*target, binding.second})) names.insert(local);
      }
      client_names[i] = std::move(names);
    }
  }

  CalleeList callees(size_t i) const {
    return callees_of(i, *infos[i], *client_names[i], wrappers, infos, resolve);
  }

  // ---- Wrapper passes ----
  //
  // A pass judges the functions of every file, file after file, each file with the names it may
  // call as the wrappers found so far give them, those found earlier in the same pass included.
  // The files are judged in parallel with that very outcome: each is judged first with the
  // wrappers known when the pass starts, and that judgement stands unless a file it imports from,
  // earlier in file order, found wrappers in the pass that change its names. Those files are
  // judged again, in rounds, once every earlier file they import from is settled.

  using Found = std::vector<std::pair<std::string, Wrapper>>;

  // One file's judgement in a pass: the names it was judged with and the wrappers it found.
  struct Judged {
    CalleeList list;
    Found found;
  };

  // The names file `i` may call, with the wrappers of each file as `of_file` gives them: only
  // names the file mentions can be called in one of its bodies.
  CalleeList names_of(size_t i, const std::function<FileWrappers(size_t)>& of_file) const {
    CalleeList list = callees_through(i, *infos[i], *client_names[i], of_file, infos, resolve);
    std::string_view text = infos[i]->text;
    std::erase_if(list, [&](const auto& callee) {
      std::string_view name = callee.first;
      return text.find(name.substr(name.rfind('.') + 1)) == std::string_view::npos;
    });
    return list;
  }

  // The functions of file `i`, not known as wrappers yet, that are wrappers with the names `list`.
  // A file judged with the same names in an earlier pass finds nothing new: what it found then
  // is known, and the rest was judged no wrapper.
  Found judge_file(size_t i, const CalleeList& list, const std::optional<CalleeList>& last) const {
    Found found;
    if (list.empty() || (last && *last == list)) return found;
    TextMemo memo(infos[i]->text);
    std::set<std::string_view> named;
    for (const FnDef& fn : infos[i]->fns) {
      if (named.contains(fn.name) || wrappers.contains({i, fn.name})) continue;
      if (auto w = judge(i, *infos[i], fn, list)) {
        named.insert(fn.name);
        found.emplace_back(fn.name, std::move(*w));
      }
    }
    return found;
  }

  void wrapper_passes() {
    std::vector<std::optional<CalleeList>> last(infos.size());  // the names each file was last judged with
    for (size_t pass = 0; pass < WRAPPER_PASSES; ++pass) {
      if (!wrapper_pass(last)) break;
    }
  }

  // One pass; whether it found any wrapper.
  bool wrapper_pass(std::vector<std::optional<CalleeList>>& last) {
    const size_t n = infos.size();
    std::vector<Judged> judged(n);
    each_file([&](size_t i) {
      if (!infos[i]) return;
      judged[i].list = names_of(i, [&](size_t f) { return wrappers_in(wrappers, f); });
      judged[i].found = judge_file(i, judged[i].list, last[i]);
    });

    // The wrappers known and found by each file that found some in this pass.
    std::vector<std::optional<Wrappers>> with_found(n);
    std::vector<char> settled(n, 0);
    bool added = false;
    auto settle = [&](size_t i) {
      settled[i] = 1;
      if (!judged[i].found.empty()) {
        auto [begin, end] = wrappers_in(wrappers, i);
        Wrappers& w = with_found[i].emplace(begin, end);
        for (const auto& [name, wrapper] : judged[i].found) w.emplace(std::pair{i, name}, wrapper);
        added = true;
      }
      last[i] = std::move(judged[i].list);
    };
    while (true) {
      std::vector<size_t> again;
      for (size_t i = 0; i < n; ++i) {
        if (!infos[i] || settled[i]) continue;
        bool blocked = false, touched = false;
        for (size_t t : earlier_sources[i]) {
          blocked = blocked || !settled[t];
          touched = touched || with_found[t].has_value();
        }
        if (blocked) continue;
        if (touched) {
          CalleeList list = names_of(i, [&](size_t f) {
            return f < i && with_found[f] ? wrappers_in(*with_found[f], f) : wrappers_in(wrappers, f);
          });
          if (list != judged[i].list) {
            judged[i].list = std::move(list);
            again.push_back(i);
            continue;
          }
        }
        settle(i);
      }
      // A file left unsettled waits on one judged again here: the first unsettled file waits on none.
      if (again.empty()) break;
      platform::parallel_for(again.size(), [&](size_t k) {
        size_t i = again[k];
        judged[i].found = judge_file(i, judged[i].list, last[i]);
      });
      for (size_t i : again) settle(i);
    }
    for (size_t i = 0; i < n; ++i) {
      for (auto& [name, wrapper] : judged[i].found) wrappers.emplace(std::pair{i, std::move(name)}, std::move(wrapper));
    }
    return added;
  }

  // Classes with two or more verb-named wrapper methods: the fields and variables that hold
  // their instances in the same source tree become client names of the other files there.
  void service_classes() {
    static constexpr std::string_view VERBS[] = {"get", "put", "post", "patch", "delete"};
    std::map<std::pair<size_t, std::string>, size_t> counts;
    for (const auto& [key, wrapper] : wrappers) {
      const std::string& name = key.second;
      size_t dot = name.find('.');
      if (dot == std::string::npos || dot == 0) continue;
      std::string_view method = std::string_view(name).substr(dot + 1);
      if (std::find(std::begin(VERBS), std::end(VERBS), method) == std::end(VERBS)) continue;
      size_t pos = 0;
      if (!unicode::is_uppercase(unicode::decode(name, pos))) continue;
      ++counts[{key.first, name.substr(0, dot)}];
    }
    for (const auto& [key, count] : counts) {
      if (count < 2) continue;
      const auto& [file, name] = key;
      std::string_view path = files[file].path;
      std::string_view root;
      if (size_t src = path.find("/src/"); src != std::string_view::npos) {
        root = path.substr(0, src + 1);
      } else if (size_t slash = path.rfind('/'); slash != std::string_view::npos) {
        root = path.substr(0, slash + 1);
      }
      std::string escaped = Regex::escape(name);
      // White space around the optional '?' is taken possessively, as in patterns.hpp.
      auto re = cached_regex(R"(\b([\w$]+)\s*+(?:\?\s*+)?:\s*(?:readonly\s+)?)" + escaped + R"(\b|\b([\w$]+)\s*=\s*new\s+)" +
                             escaped + R"(\s*\()");
      if (!re) continue;
      std::set<std::string> instances;
      for (size_t j = 0; j < infos.size(); ++j) {
        if (!infos[j] || !files[j].path.starts_with(root)) continue;
        for (const Match& m : re->find_all(infos[j]->text)) instances.emplace(m.group(m.has(1) ? 1 : 2));
      }
      for (size_t j = 0; j < infos.size(); ++j) {
        if (j == file || !infos[j] || !files[j].path.starts_with(root)) continue;
        for (const std::string& instance : instances) client_names[j]->insert("*." + instance);
      }
    }
  }

  // The URL texts a call's URL expression may hold: its value, and the values a reassignable
  // variable is given before the call.
  static std::vector<std::string> candidates(std::string_view text, std::string_view expression, size_t position) {
    std::string value = local_value(expression, text, position);
    std::string_view e = unicode::trim(expression);
    std::vector<std::string> out{value};
    if (e == value || !identifier_chars(e)) return out;
    std::string escaped = Regex::escape(e);
    std::string_view before = text.substr(0, std::min(position, text.size()));
    auto declaration = last_match_before(R"(\b(?:let|var)\s+)" + escaped + R"(\s*(?::[^=\n]+)?=)", text, position);
    if (!declaration) return out;
    auto assigned = cached_regex(R"((?:^|[;{}\n]|\)\s)\s*)" + escaped + R"(\s*=\s*([^=;\n][^;\n]*))");
    if (!assigned) return out;
    for (const Match& m : assigned->find_all(before.substr(declaration->end()))) {
      if (out.size() >= MAX_CANDIDATES) break;
      std::string candidate(unicode::trim(m.group(1)));
      if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
    }
    return out;
  }

  // The URL a wrapper call reaches: the caller's evaluated argument `argument` put into the
  // wrapper's own URL expression, evaluated where the wrapper is written.
  std::optional<std::string> through_template(const UrlTemplate& t, std::string_view argument) const {
    std::string a;
    for (char c : argument) {
      if (c != '\'' && c != '`') a += c;
    }
    a = replace_all(std::move(a), clients::PLACEHOLDER, std::string_view(&UNKNOWN, 1));
    std::string escaped = Regex::escape(t.parameter);
    std::string url = t.text;
    if (auto placeholder = cached_regex(R"(\$\{\s*)" + escaped + R"(\s*\})")) {
      url = replace_matches(*placeholder, url, [&](const Match&) { return a; });
    }
    // The argument goes in literally: a '$' in it ("/api/$metadata") is no group reference. Only
    // uses of the parameter in code are replaced, not the same word inside a string.
    if (auto use = cached_regex(R"((^|[^\w$.]))" + escaped + R"(([^\w$]|$))")) {
      const std::string code = code_only(url);
      std::string replaced;
      size_t last = 0;
      for (const Match& m : use->find_all(code)) {
        size_t at = m.span(1).second;  // where the parameter's name starts
        replaced.append(url, last, at - last);
        replaced += "'" + a + "'";
        last = m.span(2).first;
      }
      url = replaced + url.substr(last);
    }
    // Names the wrapper's file imports (a base address kept in another module) are inlined as
    // for any URL written in that file.
    url = inline_constants(t.file, url, infos, resolve, 0, t.position);
    auto value = clients::evaluate(url, infos[t.file]->text, t.position, endpoints::Family::javascript, 0);
    if (!value) return std::nullopt;
    return replace_all(std::move(*value), std::string_view(&UNKNOWN, 1), clients::PLACEHOLDER);
  }

  // Whether `call`, inside the wrapper `fn`, is that wrapper's own request (reported where the
  // wrapper is called instead).
  bool own_request(std::string_view text, const Call& call, const FnDef& fn) const {
    auto url = call_url(text, call);
    if (!url) return false;
    // Read where they are written, through the memo of the file, when they are.
    std::string_view u = strip_prefixes(unicode::trim(written(text, *url)), "...");
    const std::string own_value = local_value(u, text, url->second);
    const std::string_view value = own_value == u ? u : std::string_view(own_value);
    for (const auto& group : fn.params) {
      for (const std::string& name : group) {
        if (mentions(u, without_braces(name)) || mentions(value, without_braces(name))) return true;
      }
    }
    return false;
  }

  void call_sites(size_t i, std::vector<Site>& out) const {
    const FileInfo& info = *infos[i];
    std::string_view text = info.text;
    TextMemo memo(text);
    // The constants, helpers and assigned names the calls' URLs name are looked up once for
    // all of them.
    InlineMemo definitions(infos, resolve);
    clients::AssignmentScope assignments(text);
    std::vector<std::pair<size_t, size_t>> decl_spans, body_spans;
    for (const Decl& d : info.decls) decl_spans.emplace_back(d.start, d.end);
    for (const FnDef& f : info.fns) body_spans.emplace_back(f.body_start, f.body_end);
    Innermost scopes(std::move(decl_spans)), bodies(std::move(body_spans));
    size_t line = 1, counted = 0;  // calls come in offset order
    for (const Call& c : calls_in(text, callees(i))) {
      line += static_cast<size_t>(std::count(text.begin() + counted, text.begin() + c.offset, '\n'));
      counted = c.offset;
      auto scope_index = scopes.at(c.offset);
      auto fn_index = bodies.at(c.offset);
      const Decl* scope = scope_index ? &info.decls[*scope_index] : nullptr;
      const FnDef* fn = fn_index ? &info.fns[*fn_index] : nullptr;
      if (fn && wrappers.contains({i, fn->name}) && own_request(text, c, *fn)) continue;

      auto verb_text = verb_expr(text, c);
      std::optional<std::string> verb = verb_text ? literal_verb(*verb_text) : std::nullopt;
      const Wrapper* wrapper = c.kind.wrapper();
      auto site = [&](std::optional<std::string> url) {
        out.push_back(Site{verb.value_or("?"), c.callee, std::move(url),
                           scope ? std::optional(scope->name) : std::nullopt, wrapper ? WRAPPER_RULE : CALL_RULE, i,
                           line, c.offset});
      };

      auto expression = call_url(text, c);
      // An argument or value that runs on for pages (a call never closed, a minified line) is no
      // URL; reading it would cost the length of the file for every such call.
      if (!expression || expression->first.size() > MAX_URL_EXPRESSION) {
        site(std::nullopt);
        continue;
      }
      for (const std::string& candidate : candidates(text, expression->first, expression->second)) {
        if (candidate.size() > MAX_URL_EXPRESSION) {
          site(std::nullopt);
          continue;
        }
        std::string inlined = inline_constants(i, candidate, infos, resolve, 0, expression->second);
        auto value = clients::evaluate(inlined, text, expression->second, endpoints::Family::javascript, 0);
        // Through the wrapper's template, then through those of the wrappers it calls in turn.
        const UrlTemplate* t = wrapper && wrapper->template_ ? &*wrapper->template_ : nullptr;
        for (; value && t && t->file < infos.size() && infos[t->file]; t = t->next.get()) {
          auto through = through_template(*t, *value);
          if (!through || !clients::url_path(*through)) break;
          value = std::move(through);
        }
        site(value ? clients::url_path(*value) : std::nullopt);
      }
    }
  }
};

}  // namespace

std::vector<Site> sites(std::span<const endpoints::Input> files, const Resolve& resolve) {
  return sites(files, resolve, blanked_sources(files));
}

std::vector<Site> sites(std::span<const endpoints::Input> files, const Resolve& resolve,
                        std::vector<std::string> blanked) {
  return sites(files, resolve, site_facts(files, std::move(blanked)));
}

namespace {

// The facts of every file of `files` that takes part, from the blanked text `text(i)` gives.
template <class Text>
Infos facts_of(std::span<const endpoints::Input> files, Text&& text) {
  Infos infos(files.size());
  clients::parallel_by_size(files, [&](size_t i) {
    if (takes_part(files[i].path)) infos[i] = file_facts(text(i));
  });
  return infos;
}

}  // namespace

Infos site_facts(std::span<const endpoints::Input> files, std::vector<std::string> blanked) {
  return facts_of(files, [&](size_t i) { return std::move(blanked[i]); });
}

Infos site_facts(std::span<const endpoints::Input> files, std::span<const std::string> blanked) {
  return facts_of(files, [&](size_t i) { return std::string(blanked[i]); });
}

std::vector<Site> sites(std::span<const endpoints::Input> files, const Resolve& resolve, Infos infos) {
  Scan scan{files, resolve, {}, {}, {}, {}};
  scan.facts(std::move(infos));
  scan.clients();
  scan.wrapper_passes();
  scan.service_classes();
  // Each file's sites read the finished scan only; they are joined in file order.
  std::vector<std::vector<Site>> per_file(scan.infos.size());
  scan.each_file([&](size_t i) {
    if (scan.infos[i]) scan.call_sites(i, per_file[i]);
  });
  scan.free_facts();
  std::vector<Site> out;
  for (std::vector<Site>& sites : per_file) std::move(sites.begin(), sites.end(), std::back_inserter(out));
  std::stable_sort(out.begin(), out.end(),
                   [](const Site& a, const Site& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
  // Sites that repeat the last one kept; two calls that differ only in their verb are both kept.
  std::vector<Site> kept;
  for (Site& s : out) {
    if (!kept.empty()) {
      const Site& last = kept.back();
      if (last.file == s.file && last.line == s.line && last.callee == s.callee && last.url == s.url &&
          last.verb == s.verb) {
        continue;
      }
    }
    kept.push_back(std::move(s));
  }
  return kept;
}

}  // namespace tiravelon::front
