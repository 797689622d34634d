// Call collection: which files are read, fetch wrappers across files, and the order of the list.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "discover/clients/clients.hpp"

namespace tiravelon::clients {
namespace {

// Turns each call into one line of protocol, label and file@offset, so that a single comparison
// checks content, place and order together. The file is its index in the inputs, and the offset is
// a byte position in that file's text: in fetch('/a') the opening quote stands at 6, which gives
// "http GET /a 0@6".
std::vector<std::string> labels(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  for (const Call& c : calls) out.push_back(fmt::format("{} {} {}@{}", c.protocol, c.label, c.file, c.offset));
  return out;
}

TEST(BuiltOrVendored, Table) {
  // Directory names count only as whole path segments: out/x.js is output while outbox/x.js is
  // not, and a bare "build" matches without a slash after it.
  const std::pair<const char*, bool> cases[] = {
      {"web/app.min.js", true},         {"gen/a_pb2.py", true},      {"x/a.pb.go", true},
      {"x/a_pb.js", true},              {"wwwroot/lib/j.js", true},  {"node_modules/x/i.js", true},
      {"a/dist/x.js", true},            {"build", true},             {"a/.next/x.js", true},
      {"vendor/x.go", true},            {"coverage/x.js", true},     {"genproto/x.go", true},
      {"generated/x.cs", true},         {"out/x.js", true},          {"outbox/x.js", false},
      {"distribution/x.js", false},     {"src/app.js", false},
  };
  for (auto [path, want] : cases) EXPECT_EQ(is_built_or_vendored(path), want) << path;
}

TEST(Extract, ExtensionsTestsAndBuiltFilesAndOrder) {
  // One text serves all four web files, so only the path can decide which of them is read.
  const std::string js = "fetch('/a')\n";
  const std::vector<endpoints::Input> inputs = {
      {"Web/App.JSX", js},                 // capitals: the family is read on the lowered path
      {"web/app.test.js", js},             // a test file
      {"web/dist/app.js", js},             // build output
      {"web/readme.md", js},               // no language family
      {"svc/main.py", "requests.post('/b')\nrequests.get('/c')\n"},
  };
  // Skipped inputs keep their index, so main.py is still file 4. Its second URL is at 33: the
  // first line takes 20 bytes with its newline, then 13 for "requests.get(".
  EXPECT_EQ(labels(extract(inputs, {})),
            (std::vector<std::string>{"http GET /a 0@6", "http POST /b 4@14", "http GET /c 4@33"}));
  EXPECT_TRUE(extract({}, {}).empty());
}

TEST(Extract, WrappersReachFilesThatDeclareOrImportThem) {
  const std::vector<endpoints::Input> inputs = {
      {"web/api.js", "export async function apiFetch(path, init) { return fetch(path, init); }\n"
                     "function concat(p) { return fetch(base + p); }\n"
                     "function fetch(u) { return fetch(u); }\n"},
      {"web/users.js", "import { apiFetch } from './api';\napiFetch('/users');\nconcat('/x');\n"},
      {"web/other.js", "apiFetch('/unknown');\n"},
      // A file that never names fetch gives no wrapper, whatever it declares.
      {"web/lib.js", "function get(p) { return go(p); }\n"},
  };
  // Only the imported apiFetch counts: users.js calls concat without importing it, and other.js
  // neither declares nor imports apiFetch. The import line takes 34 bytes and "apiFetch(" 9 more,
  // hence 43.
  EXPECT_EQ(labels(extract(inputs, {})), (std::vector<std::string>{"http GET /users 1@43"}));
}

TEST(Extract, BlankedTextsGivenAreReadAsTheFilesOwn) {
  const std::vector<endpoints::Input> inputs = {
      {"web/api.js", "// fetch('/commented')\nexport function get(p) { return fetch(p); } /* get('/no') */\n"},
      {"web/page.js", "import { get } from './api';\nget('/users'); // get('/not')\n"},
      {"svc/main.py", "requests.get('/c')  # requests.get('/d')\n"},
  };
  // Runs parallel to the inputs, one entry per file in the same order.
  std::vector<std::string> blanked;
  for (const endpoints::Input& in : inputs) {
    blanked.push_back(in.path.ends_with(".js") ? endpoints::blank_comments(in.text, endpoints::Family::javascript) : "");
  }
  const std::vector<std::string> own = labels(extract(inputs, {}));
  EXPECT_EQ(own, (std::vector<std::string>{"http GET /users 1@33", "http GET /c 2@13"}));
  // The Python call must still be found, although only the .js files were given a blanked text.
  EXPECT_EQ(labels(extract(inputs, {}, blanked)), own);
}

TEST(Extract, GrpcCallsOnlyWithProtos) {
  const std::vector<endpoints::Input> inputs = {{"w/jobs.py", "s = InvoicesStub(ch)\ns.GetInvoice(r)\n"}};
  // Keyed by the short service name that the stub's name carries; the label takes the full name,
  // shop.Invoices.
  const endpoints::ProtoMap protos = {{"Invoices", {{"shop.Invoices", {"GetInvoice"}}}}};
  EXPECT_EQ(labels(extract(inputs, protos)), (std::vector<std::string>{"grpc shop.Invoices/GetInvoice 0@23"}));
  EXPECT_TRUE(extract(inputs, {}).empty());
}

}  // namespace
}  // namespace tiravelon::clients
