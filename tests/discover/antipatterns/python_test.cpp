// The Python rules: import aliases and qualified callee names, swallowed exceptions, blocking
// calls in coroutines, SQL text built at run time, per-call HTTP clients and calls in loops.
#include <gtest/gtest.h>

#include "discover/antipatterns/python.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::antipatterns::python {
namespace {

using testing::Case;
using testing::V;

void run(const std::vector<Case>& cases) { testing::run(code::Lang::python, cases); }

// The alias table of `text`, "key=value" each.
V aliases_of(std::string_view text) {
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(code::Lang::python), text);
  V out;
  // The lines come out in the table's own order, which is by name: in the first case below `b`
  // precedes `c` although the source binds `c` first.
  for (const auto& [k, v] : imports(tree->root(), text)) out.push_back(k + "=" + v);
  return out;
}

// The qualified name of the last call of `text` (the outermost call of its last line).
std::string qualified_of(std::string_view text) {
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(code::Lang::python), text);
  Aliases aliases = imports(tree->root(), text);
  std::optional<Node> last;
  antipatterns::walk(tree->root(), [&](Node n, std::span<const Node>) {
    // A later call replaces the kept one only if it starts after that one's end. Calls nested in
    // the kept call start before its end and are passed over, so in `requests.get(u).json()` the
    // whole chain is kept, not the inner `get`. This relies on the walk giving a call before the
    // calls inside it.
    if (n.kind() == "call" && (!last || n.start() > last->end())) last = n;
  });
  if (!last) return "no call";
  // `-` stands for a call whose name cannot be resolved, and is kept apart from `no call`, which
  // means that the text held no call at all.
  return qualified(*last, text, aliases).value_or("-");
}

TEST(PythonImports, AliasTable) {
  // `import a.b.c` binds only its first name, hence `a=a`. `c` is first bound to `a.b`, then
  // replaced by `x.c` from the third line, where `a as b` also gives `b=x.a`. Relative imports and
  // `*` add no entry.
  EXPECT_EQ(aliases_of("import a.b.c\nimport a.b as c\nfrom x import (a as b, c)\nfrom .models import User\n"
                       "from . import y\nfrom m import *\n"),
            (V{"a=a", "b=x.a", "c=x.c"}));
  // The later binding of one name wins; imports nested in functions count.
  EXPECT_EQ(aliases_of("import os as p\ndef f():\n    import sys as p\n    import requests\n"),
            (V{"p=sys", "requests=requests"}));
  // Imports under conditionals, `try`, `with`, classes and decorated functions count too.
  EXPECT_EQ(aliases_of("if x:\n    import a\nelse:\n    import b\ntry:\n    import c\nexcept E:\n    import d\n"
                       "finally:\n    import e\nwith f:\n    import g\nclass K:\n    import h\n@dec\ndef m():\n"
                       "    while x:\n        for y in z:\n            import i\n"),
            (V{"a=a", "b=b", "c=c", "d=d", "e=e", "g=g", "h=h", "i=i"}));
  // An aliased import whose alias is missing binds nothing.
  EXPECT_EQ(aliases_of("import a as\n"), V{});
}

TEST(PythonImports, QualifiedNames) {
  // Each case is appended to these imports, so its call is the last one and the one resolved. The
  // alias replaces only the first part of a dotted name: `c` stands for `a.b`, so `c.d()` becomes
  // `a.b.d`.
  const std::string head =
      "import numpy as np\nimport os.path\nimport a.b.c\nimport a.b as c\nfrom requests import Session\n"
      "from httpx import Client as HttpClient\n";
  // The builtin `open` resolves without an import, but `print` does not. A chain that begins with
  // `self`, a call or a subscript has no qualified name.
  const std::pair<const char*, const char*> cases[] = {
      {"np.linalg.norm(v)", "numpy.linalg.norm"},
      {"os.path.join(a, b)", "os.path.join"},
      {"a.b.c.d()", "a.b.c.d"},
      {"a.b.c.d.e.f.g.h.i.j()", "a.b.c.d.e.f.g.h.i.j"},
      {"c.d()", "a.b.d"},
      {"Session()", "requests.Session"},
      {"HttpClient()", "httpx.Client"},
      {"open(p)", "open"},
      {"print(x)", "-"},
      {"self.session.get(u)", "-"},
      {"requests.get(u).json()", "-"},
      {"x[0].send()", "-"},
  };
  for (const auto& [call, want] : cases) EXPECT_EQ(qualified_of(head + call + "\n"), want) << call;
  // An import of the same name takes precedence over the builtin `open`.
  EXPECT_EQ(qualified_of("from io import open\nopen(p)\n"), "io.open");
  EXPECT_EQ(qualified_of("from .models import User\nUser.objects.get()\n"), "-");
  // Plain assignments are not followed, so a name bound to `open` this way stays unresolved.
  EXPECT_EQ(qualified_of("opener = open\nopener(p)\n"), "-");
}

TEST(PythonSmells, EmptyExcept) {
  // The position is that of the `except` keyword. The exception is quoted without its `as` name,
  // and a bare `except` is described as catching everything. The body must be exactly one `pass`:
  // a second statement, `...` in its place or a comment anywhere in the clause silences the rule.
  run({
      {"try:\n    f()\nexcept ValueError:\n    pass\n",
       {"3:1 python.empty-except@1 `except` qui ne fait que `pass` : ValueError ignorée sans trace"}},
      {"try:\n    f()\nexcept:\n    pass\n",
       {"3:1 python.empty-except@1 `except` qui ne fait que `pass` : toute exception ignorée sans trace"}},
      {"try:\n    f()\nexcept OSError as exc:\n    pass\n",
       {"3:1 python.empty-except@1 `except` qui ne fait que `pass` : OSError ignorée sans trace"}},
      {"def g():\n    try:\n        f()\n    except (KeyError, IndexError):\n        pass\n",
       {"4:5 python.empty-except@1 `except` qui ne fait que `pass` : (KeyError, IndexError) ignorée sans trace"}},
      {"try:\n    f()\nexcept ValueError:\n    pass  # ignore\n", {}},
      {"try:\n    f()\nexcept ValueError:  # expected\n    pass\n", {}},
      {"try:\n    f()\nexcept ValueError:\n    # nothing to do\n    pass\n", {}},
      {"try:\n    f()\nexcept ValueError:\n    pass\n    log()\n", {}},
      {"try:\n    f()\nexcept ValueError:\n    ...\n", {}},
      {"try:\n    f()\nexcept ValueError:\n    pass\n    pass\n", {}},
  });
}

TEST(PythonSmells, BlockingInCoroutine) {
  auto in_async = [](std::string_view head, std::string_view call) {
    return fmt::format("{}\nasync def f():\n    {}\n", head, call);
  };
  auto smell = [](std::string_view name, std::string_view reason) {
    // `name` is the qualified name, not the one written in the source: `sleep(1)` after `from time
    // import sleep` is still expected as `time.sleep`.
    return V{fmt::format("3:5 python.blocking-in-async@1 `{}` dans une coroutine (`async def`) : {}, toute la "
                         "boucle d'événements attend",
                         name, reason)};
  };
  // Names are matched exactly and with case: `subprocess.Popen` is reported but `subprocess.popen`
  // is not, and `requests.trace` is but `requests.api.get` is not. `os.open` stays quiet although
  // the builtin `open` is reported. A plain `def` inside the coroutine makes its calls quiet,
  // since the nearest function is not a coroutine.
  run({
      {in_async("import time", "time.sleep(1)"), smell("time.sleep", "attente bloquante")},
      {in_async("from time import sleep", "sleep(1)"), smell("time.sleep", "attente bloquante")},
      {in_async("import os", "open(p)"), smell("open", "fichier ouvert de façon bloquante")},
      {in_async("import os", "os.open(p)"), {}},
      {in_async("import os", "os.execvp(a, b)"), smell("os.execvp", "processus lancé de façon bloquante")},
      {in_async("import os", "os.waitpid(p, 0)"), smell("os.waitpid", "processus lancé ou attendu de façon bloquante")},
      {in_async("import subprocess", "subprocess.Popen(a)"),
       smell("subprocess.Popen", "processus lancé ou attendu de façon bloquante")},
      {in_async("import subprocess", "subprocess.popen(a)"), {}},
      {in_async("import requests", "requests.trace(u)"), smell("requests.trace", "requête HTTP bloquante")},
      {in_async("import requests", "requests.api.get(u)"), {}},
      {in_async("import os", "os.path.exists(p)"), {}},
      {in_async("import requests", "self.session.get(u)"), {}},
      {"import time\nasync def f():\n    def g():\n        time.sleep(1)\n", {}},
      {"import time\ntime.sleep(1)\n", {}},
      // Lambdas are crossed: the nearest function decides.
      {"import time\nasync def f():\n    h = lambda: time.sleep(1)\n",
       {"3:17 python.blocking-in-async@1 `time.sleep` dans une coroutine (`async def`) : attente bloquante, toute "
        "la boucle d'événements attend"}},
  });
}

TEST(PythonSmells, SqlBuiltAtRunTime) {
  auto smell = [](int line, int col, std::string_view excerpt) {
    // No ` weak` here, unlike the SQL findings expected for Java and JavaScript: this rule's
    // findings are strong.
    return fmt::format("{}:{} python.sql-concatenation@1 Texte SQL construit à l'exécution (`{}`) : risque "
                       "d'injection SQL",
                       line, col, excerpt);
  };
  // Four ways of building text are covered: f-strings, `%`, `.format` and `+`. Parameters passed
  // beside the text, bytes literals and a sum with only a number are quiet. Adjacent literals are
  // judged as one: neither `'SELECT * '` nor `f'FROM {t}'` is a statement alone, but together they
  // are reported. A sum in parentheses is reported from its first operand, so `q = (` puts it in
  // column 6.
  run({
      {"q = f'SELECT * FROM {table}'\n", {smell(1, 5, "f'SELECT * FROM {table}'")}},
      {"q = f'hello {name}'\n", {}},
      {"q = 'SELECT * FROM t WHERE id = %s' % (key,)\n", {smell(1, 5, "'SELECT * FROM t WHERE id = %s' % (key,)")}},
      {"cur.execute('SELECT * FROM t WHERE id = %s', (key,))\n", {}},
      {"q = 'SELECT {} FROM t'.format(col)\n", {smell(1, 5, "'SELECT {} FROM t'.format(col)")}},
      {"q = b'SELECT * FROM ' + name\n", {}},
      {"q = a + b\n", {}},
      {"q = 'SELECT * FROM ' + t + ' WHERE x'\n", {smell(1, 5, "'SELECT * FROM ' + t + ' WHERE x'")}},
      {"q = ('SELECT * FROM ' + t + ' WHERE x') * 2\n", {smell(1, 6, "'SELECT * FROM ' + t + ' WHERE x'")}},
      {"q = 'SELECT * FROM ' + 1\n", {}},
      {"q = ('SELECT * ' f'FROM {t}')\n", {smell(1, 6, "'SELECT * ' f'FROM {t}'")}},
      // The sum and its f-string start at one byte; the sum, made first, is kept.
      {"q = f'SELECT * FROM {t}' + w\n", {smell(1, 5, "f'SELECT * FROM {t}' + w")}},
      {"q = '''SELECT a,\nb FROM t WHERE x = %s''' % v\n", {smell(1, 5, "'''SELECT a,")}},
      {"q = '''SELECT a\nFROM t WHERE x = %s''' % v\n", {}},
      // Real line feeds stay in an f-string: the any-text part cannot cross them.
      {"q = f'''SELECT a,\nb FROM {t}'''\n", {}},
  });
}

TEST(PythonSmells, HttpClientPerCall) {
  const std::string head = "import requests\nimport httpx\nimport aiohttp\nfrom httpx import Client\n";
  auto smell = [](int line, int col, std::string_view ctor, std::string_view fn) {
    return fmt::format("{}:{} python.httpclient-per-call@1 weak `{}()` créé à chaque appel de `{}` : les "
                       "connexions ne sont jamais réutilisées",
                       line, col, ctor, fn);
  };
  // A client is reported when the function creates it and keeps it to itself, even if it is closed
  // or opened by `async with`. Returning it, storing it on `self` or in a global, or chaining a
  // call straight onto it is quiet, as are `__init__`, `setUp`, fixtures, cached functions and
  // code outside functions. The bare `Client()` is labelled `httpx.Client` through its import, and
  // the lower-case `requests.session()` does not count.
  run({
      {head + "async def fetch(url):\n    async with aiohttp.ClientSession() as session:\n        await session.get(url)\n",
       {smell(6, 16, "aiohttp.ClientSession", "fetch")}},
      {head + "def get_data():\n    s = requests.Session()\n    s.get(u)\n    s.close()\n",
       {smell(6, 9, "requests.Session", "get_data")}},
      {head + "def get_data():\n    s = requests.Session()\n    return s\n", {}},
      {head + "def get_data(self):\n    s = requests.Session()\n    self.s = s\n", {}},
      {head + "def get_data():\n    global s\n    s = requests.Session()\n", {}},
      {head + "def f(self):\n    self.session = requests.Session()\n", {}},
      {head + "def f():\n    return httpx.Client(base_url=u)\n", {}},
      {head + "def f():\n    requests.Session().get(u)\n", {}},
      {head + "class A:\n    def __init__(self):\n        s = requests.Session()\n", {}},
      {head + "class T:\n    def setUp(self):\n        s = requests.Session()\n", {}},
      {head + "@pytest.fixture\ndef client():\n    c = httpx.Client()\n", {}},
      {head + "@lru_cache\ndef client():\n    c = httpx.Client()\n", {}},
      {head + "s = requests.Session()\nclass A:\n    t = requests.Session()\n", {}},
      {head + "def f():\n    Client()\n", {smell(6, 5, "httpx.Client", "f")}},
      {head + "def f():\n    requests.session()\n", {}},
  });
}

TEST(PythonSmells, CallsInLoops) {
  auto loop = [](int line, int col, std::string_view label, int loop_line) {
    // This message covers `for` statements only; comprehensions have their own wording, written
    // out in the case that needs it.
    return fmt::format("{}:{} python.io-in-loop@1 weak `{}` appelé dans une boucle `for` (ligne {}) : un "
                       "aller-retour par itération",
                       line, col, label, loop_line);
  };
  // A call can be known by its import (`requests.get`) or by its receiver's name (`session`,
  // `cursor`, `self.db_session`), so most cases need no import; a receiver that is itself a call,
  // `get_session()`, is not recognised. `Person.objects.filter` is reported but
  // `Person.objects.all` is not. Calls in an iterated expression are quiet, even when that loop
  // stands inside another, and so are `while` loops and calls in a function defined within the
  // loop. A call spread over several lines is placed at its first.
  run({
      {"import requests\nfor u in urls:\n    requests.get(u)\n", {loop(3, 5, "requests.get", 2)}},
      {"xs = [session.get(User, i) for i in ids]\n",
       {"1:7 python.io-in-loop@1 weak `session.get` appelé pour chaque élément d'une compréhension (ligne 1) : un "
        "aller-retour par élément"}},
      {"for row in rows:\n    cursor.execute(q, row)\n", {loop(2, 5, "cursor.execute", 1)}},
      {"for p in people:\n    Person.objects.filter(name=p)\n", {loop(2, 5, "Person.objects.filter", 1)}},
      {"for p in people:\n    Person.objects.all()\n", {}},
      {"import requests\nfor x in requests.get(u).json():\n    pass\n", {}},
      {"import requests\nfor a in b:\n    for x in requests.get(u).json():\n        pass\n", {}},
      {"import requests\nwhile True:\n    requests.get(u)\n", {}},
      {"import requests\nfor a in b:\n    def g():\n        requests.get(u)\n", {}},
      {"for m in ms:\n    self.db_session.query(m)\n", {loop(2, 5, "self.db_session.query", 1)}},
      {"for m in ms:\n    get_session().query(m)\n", {}},
      {"xs = [y for y in session.query(M)]\n", {}},
      {"for r in rows:\n    cursor.execute(\n        q)\n", {loop(2, 5, "cursor.execute", 1)}},
  });
}

}  // namespace
}  // namespace tiravelon::antipatterns::python
