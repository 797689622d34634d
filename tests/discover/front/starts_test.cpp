// The places where a fixed pattern may start: searching only there finds what a search of the
// whole text finds, on texts made to sit at the edges of each byte scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/front/patterns.hpp"
#include "discover/front/starts.hpp"

namespace tiravelon::front {
namespace {

// Every group's span of every match, for comparison.
std::vector<std::vector<std::pair<size_t, size_t>>> spans(const std::vector<Match>& matches) {
  std::vector<std::vector<std::pair<size_t, size_t>>> out;
  for (const Match& m : matches) {
    out.emplace_back();
    for (size_t g = 0; g < m.size(); ++g) out.back().push_back(m.span(g));
  }
  return out;
}

TEST(Starts, FindWhatTheWholeSearchFinds) {
  struct Case {
    Pattern pattern;
    Starts::Kind kind;
    const char* text;
    size_t matches;  // how many the whole search finds, so that no case passes empty-handed
  };
  const Case cases[] = {
      {Pattern::field_obj, Starts::Kind::field_object,
       "class A {\n  headers = {\n  };\n\tprivate readonly opts: Record<string, string> = \n {};\n  x == {};\n}", 2},
      // The name and its '=' on different lines; U+00A0 after the '='; '=' at the very end.
      {Pattern::field_obj, Starts::Kind::field_object, "  a\n  =\xC2\xA0{}\n  b = 1\n  c = {\n  d =", 2},
      {Pattern::fn_field, Starts::Kind::field_arrow,
       "class S {\n  private load = async () => 1;\r\n\tstatic  readonly go?: Fn = <T>(x: T) => x;\n  publicly = () => 1;\n"
       "\n  protected\n    late = () => 2;\n}",
       3},
      {Pattern::fn_field, Starts::Kind::field_arrow, "no modifier = () => 1;\n  other = () => 2;", 0},
      // Generic parameters that close, or never do; async before them; no parameters at all.
      {Pattern::fn_field, Starts::Kind::field_arrow,
       "  static a = <T>(x: T) => x;\n  static b = async <T>(x) => x;\n  static c = <\n  static d = async(y) => y;\n"
       "  static e = asyncx(1);\n  private f = 1;\n  private g =\n (z) => z;\n  readonly h = <U",
       4},
      {Pattern::fn_constant, Starts::Kind::constant,
       "const a = () => 1;\nlet b: (x: number) => void = function () {};\nvar c = x => x;\n"
       "outlet = (y) => y;\n$const d = async function* () {};\nconst e = value;\nconst f = functionX => 1;\n"
       "const g == (h);\nlet\ni\n=\n<T>(t: T) => t;\nconst j = asyncThing\n  =>",
       5},
      {Pattern::fn_member, Starts::Kind::member,
       "const api = {\n  list: (q) => get(q),\n  one: async function (id) {},\n  two: id => id,\n};\n"
       "class H {\n  public static async get<T>(url: string) {}\n  \xC3\xA9t\xC3\xA9(x) {}\n\n  name\n  (y) {}\n  a.b(c);\n}",
       6},
      // Runs of words over several lines; generic arguments that close, or that '(', ')' or '='
      // cut short; a member's ':' then async, function and generic arguments.
      {Pattern::fn_member, Starts::Kind::member,
       "import a\nb\nc<T>(x) {}\nd<\ne<\nf: async function <T>(y) {},\ng: <U>(z) => z,\nh: <V\n(w) {}\n"
       "k<(v) {}\nl<m=n>(u) {}\np\n  q <W, X>  (t) {}\nr: s => 1,\nt: u v <",
       5},
      {Pattern::method, Starts::Kind::method,
       "class H {\n  run<T>(a) {}\n  bad<(x) {}\n  ok<U, V>() {}\n  nope<\n  words\n  over lines<W>(b) {}\n}", 3},
      {Pattern::method, Starts::Kind::method,
       "class H {\n  get(url) {\n    return url;\n  }\n  set value(v: number): void {}\n"
       "  static make<T>(a: (b) => c): H {\n  }\n\tasync\n  run() {}\nplain() {}\n  x.y() {}\n}",
       4},
      {Pattern::lazy, Starts::Kind::lazy,
       "const Home = lazy(() => import('./Home'));\nconst About = React.lazy( () => import(\"./About\"));\n"
       "const Page = loadable({ loader: () => import('./Page') });\nconst other = call(x);\nlet n = 1;",
       3},
  };
  for (const Case& c : cases) {
    const Regex& re = pattern(c.pattern);
    auto whole = re.find_all(c.text);
    EXPECT_EQ(whole.size(), c.matches) << c.text;
    EXPECT_EQ(spans(find_all_at_starts(re, c.text, c.kind)), spans(whole)) << c.text;
  }
}

TEST(Starts, FindFromAnOffsetAsTheWholeSearchDoes) {
  const std::string text = "const a = () => 1;\nconst b = 2;\nconst c = (x) => x;\n";
  const Regex& re = pattern(Pattern::fn_constant);
  Starts starts(Starts::Kind::constant, text);
  for (size_t from : {0, 1, 19, 32, 40}) {
    auto whole = re.find(text, from);
    auto found = find_at_starts(re, text, from, starts);
    ASSERT_EQ(found.has_value(), whole.has_value()) << from;
    if (whole) EXPECT_EQ(found->span(0), whole->span(0)) << from;
  }
}

}  // namespace
}  // namespace tiravelon::front
