#pragma once
// The fixed patterns of front-end discovery. Private to the area.

#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::front {

/// Names of the fixed patterns, in the order of `PATTERNS`.
enum class Pattern : size_t {
  import,
  lazy,
  export_decl,
  export_default,
  module_exports,
  export_list,
  id,
  script_open,
  script_close,
  built,
  create,
  ng_field,
  ng_inject,
  lib_import,
  field_obj,
  default_obj,
  top,
  prop,
  method,
  fn_declaration,
  fn_constant,
  fn_member,
  fn_field,
  ident,
  spread,
  quoted_verb,
  this_field,
  called,
  arrow,
  helper,
};

/// Every fixed pattern of the area, compiled together on first use. Two runs of white space with
/// only optional parts between them (`\s*(?:<…>)?\s*\(`) take it possessively (`\s*+`) where
/// neither those parts nor what follows can begin with white space: the same texts match, and a
/// run of a million spaces is read once instead of being shared out between the two runs in
/// every possible way.
inline constexpr std::string_view PATTERNS[] = {
    // An import with a from clause: group 1 the default part, 2 the braced list or namespace,
    // 3 the specifier's opening quote. A braced list holds no ';' and no '{': one that meets
    // either before its '}' is no list, so each list is read at most up to the next import's
    // brace instead of on to the end of the text.
    R"re((?s)\bimport\s++(?:type\s+)?([\w$]+\s*+,?\s*+)?(\{[^{};]*+\}|\*\s*as\s+[\w$]+)?\s*from\s*(['"]))re",
    // A constant given a lazy loader `() => import(...)`, maybe inside an object argument:
    // group 1 the constant, 2 the specifier's opening quote. The members before the loader end
    // with the statement, or within 1024 bytes: text without semicolons would otherwise have
    // every declaration read on to the end, and take a loader far below as its own.
    R"re(\b(?:const|let|var)\s+([\w$]+)\s*=\s*+[\w$.]*+\s*\(\s*(?:\{[^;]{0,1024}?)?\(\s*\)\s*=>\s*import\s*\(\s*(['"]))re",
    // An exported declaration; group 1 its name.
    R"re(\bexport\s+(?:async\s+)?(?:const|let|var|function\*?|class)\s+([\w$]+))re",
    // A default export of a name; group 1 the name.
    R"re(\bexport\s+default\s+(?:async\s+)?(?:(?:function|class)\s+)?([\w$]+))re",
    // A CommonJS export of a name; group 1 the name.
    R"re(\bmodule\.exports\s*=\s*([\w$]+))re",
    // An export list; group 1 what lies between the braces.
    R"re(\bexport\s*\{([^}]*)\})re",
    // A name that holds an identifier value.
    R"re((?i)^(?:id|ids|uuid|guid|slug|key|code|name|number|no)$|(?:Id|Ids|ID|Uuid|Slug|Code|Number|_id)$)re",
    // The opening tag of a script block; its content runs to the next closing tag.
    R"re((?i)<script\b[^>]*>)re",
    // The closing tag of a script block, in any letter case.
    R"re((?i)</script>)re",
    // A URL expression that is itself a call of a named function (a URL builder).
    R"re(^[\w$.]+\s*\()re",
    // A variable holding a configured client instance; group 1 its name.
    R"re(\b(?:const|let|var)\s+([\w$]+)\s*(?::[^=\n]+)?=\s*(?:axios|ky|superagent)\s*\.\s*(?:create|extend|agent)\s*\()re",
    // An Angular field or constructor parameter typed HttpClient; group 1 its name.
    R"re(\b(?:private|public|protected|readonly)\s+(?:readonly\s+)?([\w$]+)\s*:\s*HttpClient\b)re",
    // An Angular field initialised with inject(HttpClient); group 1 its name.
    R"re(\b(?:(?:private|public|protected|readonly)\s+)*(?:readonly\s+)?([\w$]+)\s*=\s*inject\s*\(\s*HttpClient\s*\))re",
    // The local name of a default import of a client library; group 1 the name.
    R"re(\bimport\s+([\w$]+)\s+from\s*['"](axios|superagent|ky|redaxios|ofetch)['"])re",
    // An indented class field initialised with an object literal; group 1 the field. The
    // possessive runs give back nothing that the rest of the pattern could use, so they only
    // spare the engine retrying them.
    R"re((?m)^[ \t]++(?:(?:public|private|protected|readonly|static)\s+)*([\w$]++)\s*+(?::[^=\n]++)?=\s*+\{)re",
    // The default-exported object literal.
    R"re((?m)^export\s+default\s*\{)re",
    // An unindented declaration: group 1 a function or class, group 2 a constant or variable.
    R"re((?m)^(?:export\s+)?(?:default\s+)?(?:async\s+)?(?:(?:function\*?|class)\s+([\w$]+)|(?:const|let|var)\s+([\w$]+)\s*(?::[^=\n]+)?=))re",
    // A member of an object literal whose value is a function; group 1 the member.
    R"re((?m)^\s*([\w$]+)\s*:\s*(?:async\s+)?(?:function\b|(?:<[^>()=]*>\s*)?\(|[\w$]+\s*=>))re",
    // An indented method with a block body; group 1 the method.
    R"re((?m)^[ \t]+(?:(?:public|private|protected|static|async|override|get|set)\s+)*([\w$]+)\s*+(?:<[^>()]*>)?\s*+\([^()]*(?:\([^()]*\)[^()]*)*\)\s*(?::[^{=;]+)?\{)re",
    // The four forms of a function definition, searched together as one alternation (the first
    // form that matches at the leftmost place wins). A function declaration; group 1 its name.
    R"re(\bfunction\*?\s+([\w$]+)\s*+(?:<[^>()]*>)?\s*+\()re",
    // A constant holding a function; group 1 its name, 2 the single parameter of an arrow
    // function without parentheses.
    R"re(\b(?:const|let|var)\s+([\w$]+)\s*(?::[^=\n]+)?=\s*(?:async\s+)?(?:function\s*)?(?:<[^>()=]*>\s*)?(?:\(|([\w$]+)\s*=>))re",
    // A method, or an object member holding a function, at a line start; groups as above. The
    // indentation is taken within the name's own line: a match that starts at an earlier line
    // start, across blank lines, finds the same name, and this form skips re-reading every
    // blank run from each of its line starts. Its type parameters hold no `<` (nested ones could
    // not close the list anyway), so a `<` left open at every line start is read only as far as
    // the next one, not on to the end of the text from each.
    R"re((?m)^[^\S\n]*+(?:(?:public|private|protected|static|override)\s+)*(?:async\s+)?([\w$]++)\s*+(?::\s*+(?:async\s++)?(?:function\s*+)?)?\s*+(?:<[^<>()=]*>\s*)?(?:\(|:\s*(?:async\s+)?([\w$]+)\s*=>))re",
    // A class field holding an arrow function (at least one modifier); group 1 its name.
    R"re((?m)^[^\S\n]*+(?:(?:public|private|protected|readonly|static)\s+)+([\w$]+)\s*+(?:\?\s*+)?(?::[^=\n]+)?=\s*(?:async\s*)?(?:<[^>]*>\s*)?\()re",
    // A bare identifier.
    R"re(^[\w$]+$)re",
    // A spread member at the start or after a comma of an object literal; group 1 the name.
    R"re((?:^\{|,)\s*\.\.\.\s*([\w$]+)\s*(?:,|\}$))re",
    // A quoted verb; group 1 the verb.
    R"re(['"`](GET|POST|PUT|DELETE|PATCH)['"`])re",
    // A field read through this, not called; group 1 the field.
    R"re(\bthis\s*\.\s*([A-Za-z_$][\w$]*)\b(?:\s*[^\s\w$(]|\s*$))re",
    // A name that is called; group 1 the name.
    R"re((?:^|[^\w$.])([A-Za-z_$][\w$]*)\s*\()re",
    // The head of an arrow function: group 1 its parenthesised parameters, 2 a single one.
    R"re(^(?:async\s+)?(?:\(([^()]*)\)|([\w$]+))\s*=>\s*)re",
    // The leading identifier of an argument, group 2 when it is called.
    R"re(^([\w$]+)\s*(\()?)re",
};

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(Pattern p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

}  // namespace tiravelon::front
