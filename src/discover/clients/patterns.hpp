#pragma once
// The fixed patterns of the client-call area. Private to the area.

#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::clients {

/// Names of the fixed patterns, in the order of `PATTERNS`.
enum class Pattern : size_t {
  printf_verb,
  assigned_name,
  cs_http,
  cs_request,
  cs_client_declared,
  go_http,
  go_request,
  js_fetch,
  js_axios,
  js_method,
  js_verb,
  py_http,
  java_webclient,
  java_rest_template,
  js_fn_def,
  js_fetch_name,
  js_declared_function,
  js_declared_variable,
  js_named_imports,
  word,
  cs_stub_new,
  cs_stub_type,
  cs_stub_alias,
  go_stub,
  py_stub,
  java_stub,
  assigned,
};

/// Every fixed pattern of the area, compiled together on first use.
inline constexpr std::string_view PATTERNS[] = {
    // A printf verb: '%', flags, width and precision, one letter.
    R"~(%[-+# 0-9.]*[a-zA-Z])~",
    // Every run of name characters that an assignment follows, the assigned value in group 1:
    // the index from which name lookups in one text are answered.
    R"~((?<![\w.])[\w.]++(?=\s*(?::=|=)\s*([^=;\n][^;\n]*)))~",
    // C#: an HttpClient-style method call on a receiver (group 1), verb in group 2.
    R"~(\b(\w+)\s*\.\s*(Get|Post|Put|Delete|Patch)(?:FromJson|AsJson|String|ByteArray|Stream)?Async\s*(?:<[^()]*>)?\s*\()~",
    // C#: a request object built with a method constant (group 1), up to the URL argument.
    R"~(new\s+HttpRequestMessage\s*\(\s*HttpMethod\s*\.\s*(\w+)\s*,)~",
    // C#: a name declared with the type HttpClient (group 1).
    R"~(\bHttpClient\s+(?=(\w+)))~",
    // Go: net/http helpers, verb in group 1.
    R"~(\bhttp\s*\.\s*(Get|Post|Head)\s*\()~",
    // Go: a request with a method constant (group 1) or a quoted method (group 2).
    R"~(\bhttp\s*\.\s*NewRequest(?:WithContext)?\s*\(\s*(?:\w+\s*,\s*)?(?:http\s*\.\s*Method(\w+)|"(\w+)")\s*,)~",
    // JavaScript: fetch.
    R"~(\bfetch\s*\()~",
    // JavaScript: axios verb helpers, verb in group 1.
    R"~(\baxios\s*\.\s*(get|post|put|delete|patch)\s*\()~",
    // JavaScript: a quoted method property (group 1).
    R"~(method\s*:\s*['"`](\w+)['"`])~",
    // JavaScript: a quoted upper-case verb anywhere (group 1).
    R"~(['"`](GET|POST|PUT|DELETE|PATCH)['"`])~",
    // Python: requests, httpx and session or client objects, verb in group 1.
    R"~(\b(?:requests|httpx|session|client)\s*\.\s*(get|post|put|delete|patch)\s*\()~",
    // Java and Kotlin: a web-client chain whose URL is the first argument of uri(), verb in group 1.
    R"~(\.\s*(get|post|put|delete|patch)\s*\(\s*\)\s*\.\s*uri\s*\()~",
    // Java and Kotlin: RestTemplate helpers, verb in group 1.
    R"~(\b\w+\s*\.\s*(get|post|put|delete|patch)For(?:Object|Entity)\s*\()~",
    // JavaScript: a function declaration or a function bound to a variable; name in group 1 or 3,
    // first parameter in group 2 or 4.
    R"~(\bfunction\s+(\w+)\s*\(\s*(\w+)|\b(?:const|let|var)\s+(\w+)\s*=\s*(?:async\s+)?(?:function\s*)?\(\s*(\w+)[^)]*\)\s*(?:=>)?\s*\{)~",
    // JavaScript: fetch called with a bare name (group 1) as its first argument.
    R"~(\bfetch\s*\(\s*(\w+)\s*[,)])~",
    // JavaScript: the name of a function declaration (group 1).
    R"~(\bfunction\s+(\w+)(?=\s*\())~",
    // JavaScript: the name of a variable declaration (group 1).
    R"~(\b(?:const|let|var)\s+(\w+)(?=\s*=))~",
    // JavaScript: the braces of a named import (group 1: between them).
    R"~(\bimport\s*\{([^}]*)\}\s*from)~",
    // One word.
    R"~(\w+)~",
    // C#: a generated client constructed (groups 1 and 2: the service, twice).
    R"~(new\s+(?:[\w.]+\.)?(\w+)\.(\w+)Client\s*\()~",
    // C#: a field or variable typed with a generated client (group 3: its name).
    R"~(\b(?:[\w.]+\.)?(\w+)\.(\w+)Client\s+(\w+)\b)~",
    // C#: an alias of a generated client (group 1), service in groups 2 and 3.
    R"~(using\s+(\w+)\s*=\s*(?:[\w.]+\.)?(\w+)\.(\w+)Client\s*;)~",
    // Go: a generated client factory, service in group 1.
    R"~(\bNew(\w+)Client\s*\()~",
    // Python: a generated stub, service in group 1.
    R"~(\b(\w+)Stub\s*\()~",
    // Java and Kotlin: a generated stub factory, service in group 1.
    R"~(\b(\w+)Grpc\s*\.\s*new(?:Blocking|Future)?Stub\s*\()~",
    // The variable a statement prefix assigns to (group 1).
    R"~((\w+)\s*(?::=|=)\s*$)~",
};

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(Pattern p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

}  // namespace tiravelon::clients
