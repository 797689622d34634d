// Whether a front-end function is a wrapper: it sends a request whose URL comes from one of its
// own parameters, so the URL is only known where it is called. A parameter that holds a record
// identifier (id, userId, slug) does not count: such a function's own request already has a
// meaningful URL.
#include <algorithm>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

namespace {

// The calls of a body looked at, in order: a wrapper's own request comes among its first few
// calls, and a function nested deep in many others is not read again for each of them.
constexpr size_t MAX_JUDGED_CALLS = 64;


// The text written between quotes in `e`, template placeholders left out, cut at its first '?'.
std::string fixed_part(std::string_view e) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    char c = e[i];
    if (!quote) {
      if (is_quote(c)) quote = c;
    } else if (c == quote) {
      quote = 0;
    } else if (quote == '`' && c == '$' && i + 1 < e.size() && e[i + 1] == '{') {
      size_t depth = 0;
      for (i += 1; i < e.size(); ++i) {
        if (e[i] == '{') {
          ++depth;
        } else if (e[i] == '}' && --depth == 0) {
          break;
        }
      }
    } else {
      out += c;
    }
  }
  return out.substr(0, out.find('?'));
}

// Whether a URL built only by calling `e` passes a plain, non-identifier parameter of `fn` to it.
// Every opening bracket's list is read, and lists nest or, left unclosed, run to the end: the ends
// of lists and arguments come from one memo of `e`, so that each is not measured again from its
// start for every list around it.
bool passes_parameter(std::string_view e, const FnDef& fn) {
  TextMemo memo(e);
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i] != '(') continue;
    const size_t close = call_end(e, i + 1);
    for (size_t from = i + 1;;) {
      const size_t end = std::min(expression_end(e, from), close);
      std::string_view piece = unicode::trim(e.substr(from, end - from));
      for (const auto& group : fn.params) {
        for (const std::string& name : group) {
          if (!name.starts_with('{') && piece == name && !id_like(name)) return true;
        }
      }
      if (end >= close) break;
      from = end + 1;
    }
  }
  return false;
}

}  // namespace

std::optional<Wrapper> judge(size_t file, const FileInfo& info, const FnDef& fn, const CalleeList& callees) {
  std::string_view text = info.text;
  size_t end = std::min(fn.body_end, text.size());
  size_t start = std::min(fn.body_start, end);
  std::string_view body = text.substr(start, end - start);
  // A URL can only come from a parameter that the body writes somewhere; a function whose body
  // names none of its parameters is no wrapper, whatever it calls.
  bool named = false;
  for (const auto& group : fn.params) {
    for (const std::string& name : group) {
      std::string_view bare = without_braces(name);
      named = named || (!bare.empty() && body.find(bare) != std::string_view::npos);
    }
  }
  if (!named) return std::nullopt;
  TextMemo memo(body);
  for (const Call& c : calls_in(body, callees, MAX_JUDGED_CALLS)) {
    const Wrapper* inner = c.kind.wrapper();
    std::optional<Piece> url;
    if (inner) {
      url = select(body, c.open, inner->url);
    } else if ((url = arg_at(body, c.open, 0)) && url->first.starts_with('{')) {
      auto member = object_key(url->first, "url");
      if (!member) continue;
      url->first = std::move(*member);
    }
    if (!url) continue;
    // Read where it is written, so that the memo of the file answers for it: the same argument
    // is read again by every function around it and for each of their parameters.
    std::string_view u = strip_prefixes(unicode::trim(written(body, *url)), "...");

    bool direct = false;
    for (const auto& group : fn.params) {
      for (const std::string& name : group) direct = direct || mentions(u, without_braces(name));
    }
    std::string value;
    if (!direct) value = local_value(u, body, url->second);
    const std::string_view e = direct || value == u ? u : std::string_view(value);

    std::string fixed = fixed_part(e);
    bool built_at_run_time = fixed.find_first_not_of('/') == std::string::npos;
    if (built_at_run_time && pattern(Pattern::built).is_match(e) && !passes_parameter(e, fn)) continue;

    // The parameter the caller's argument stands for.
    std::optional<std::pair<size_t, std::string_view>> chosen;  // (group, name as stored)
    for (size_t g = 0; g < fn.params.size() && !chosen; ++g) {
      for (const std::string& name : fn.params[g]) {
        std::string_view bare = without_braces(name);
        if (mentions(e, bare) && !id_like(bare)) {
          chosen = {g, name};
          break;
        }
      }
    }
    if (!chosen) continue;
    auto [group, stored] = *chosen;

    Wrapper w;
    std::string parameter;
    if (stored.starts_with('{')) {
      w.url = Selector{std::string(without_braces(stored)), group};
      parameter = std::string(without_braces(stored));
    } else {
      w.url = Selector{std::nullopt, group};
      parameter = fn.params[group].front();
    }
    if (inner && strip_prefixes(e, "...") == parameter) {
      w.template_ = inner->template_;  // the function only forwards its argument
    } else {
      std::shared_ptr<const UrlTemplate> next;
      if (inner && inner->template_) next = std::make_shared<const UrlTemplate>(*inner->template_);
      w.template_ = UrlTemplate{std::string(e), file, fn.body_start + url->second, parameter, std::move(next)};
    }
    w.verb = wrapper_verb(fn, body, c);
    return w;
  }
  return std::nullopt;
}

}  // namespace tiravelon::front
