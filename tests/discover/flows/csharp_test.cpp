// The C# detector: usings, database contexts and their sets, and snippets turned into flows rule
// by rule (creations, assignments, then the invocation steps in their order); and the same flows
// whether the detector walks the tree itself or rides on the C# file summary's walk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discover/code/csharp_summary.hpp"
#include "discover/flows/csharp.hpp"
#include "discover/smells/csharp.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::flows {
namespace {

using code::Lang;
using testing::flows;

using testing::Case;

// `statement` on the line after the `usings` (one per line) and the method's opening line.
std::string in_method(std::string_view statement, std::initializer_list<std::string_view> usings = {}) {
  std::string out;
  for (std::string_view u : usings) out += "using " + std::string(u) + ";\n";
  out += "class A { async Task M() {\n" + std::string(statement) + "\n} }";
  return out;
}

void expect_cases(std::span<const Case> cases) { testing::expect_cases(cases, Lang::csharp); }

TEST(CSharpContext, UsingsAndDatabaseContexts) {
  std::string text =
      "using RabbitMQ.Client.Events;\n"
      "using R = Confluent.Kafka;\n"
      "namespace Shop { using Dapper; }\n"
      "class ShopContext : IdentityDbContext<User> {\n"
      "  public DbSet<Order> Orders { get; set; }\n"
      "  public IDbSet<Item> Items { get; set; }\n"
      "  public List<Cart> Carts { get; set; }\n"
      "  public Microsoft.EntityFrameworkCore.DbSet<Tag> Tags { get; set; }\n"
      "  class Audit : DbContext { public DbSet<Order> Orders { get; set; } }\n"
      "}\n"
      "class Plain { public DbSet<Note> Notes { get; set; } }\n";
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(Lang::csharp), text);
  csharp::Detector detector(text);
  flows::walk(tree->root(), [&](Node n) { detector.visit(n); });
  EXPECT_THAT(detector.context().usings, ::testing::ElementsAre("Dapper", "R", "RabbitMQ.Client.Events"));
  EXPECT_TRUE(detector.context().uses("RabbitMQ.Client"));
  EXPECT_FALSE(detector.context().uses("RabbitMQ.Client.Events.More"));
  EXPECT_FALSE(detector.context().uses("Confluent.Kafka"));
  EXPECT_FALSE(detector.context().uses("Rabbit"));
  Found found = testing::found(Lang::csharp, text);
  EXPECT_THAT(found.declared, ::testing::ElementsAre("dbcontext", "dbset:Items", "dbset:Orders"));
  EXPECT_TRUE(found.flows.empty());
}

TEST(CSharpFlows, CreationsAndAssignments) {
  const Case cases[] = {
      {in_method("var cmd = new SqlCommand(\"SELECT id FROM orders\", conn);"),
       {"2:11 database read SqlCommand csharp.sql@1 haute [orders]"}},
      {in_method("var cmd = new System.Data.SqlClient.NpgsqlCommand(connection: c, cmdText: sql);"),
       {"2:11 database query NpgsqlCommand csharp.sql@1 haute"}},
      {in_method("var cmd = new SqlCommand();"), {}},
      {in_method("cmd.CommandText = $\"SELECT * FROM {table} WHERE id = {id}\";"),
       {"2:1 database read ADO.NET csharp.sql@1 haute"}},
      {in_method("cmd.CommandText = \"DELETE FROM carts WHERE id = \" + id;"),
       {"2:1 database write ADO.NET csharp.sql@1 haute [carts]"}},
      {in_method("client.BaseAddress = new Uri(\"https://api.example.com/\");"),
       {"2:1 http call HttpClient -> https://api.example.com/ csharp.http@1 moyenne"}},
      {in_method("client.BaseAddress = baseUri;"), {}},
      {in_method("var fs = new FileStream(path, FileMode.Create);"),
       {"2:10 file write System.IO.FileStream csharp.file@1 haute"}},
      {in_method("var fs = new FileStream(\"data.bin\", FileMode.Open, FileAccess.Read, FileShare.ReadWrite);"),
       {"2:10 file read System.IO.FileStream -> data.bin csharp.file@1 haute"}},
      {in_method("var fs = new FileStream(path: p, mode: FileMode.Open, access: FileAccess.ReadWrite);"),
       {"2:10 file write System.IO.FileStream csharp.file@1 haute"}},
      {in_method("var r = new StreamReader(filePath);"), {"2:9 file read System.IO csharp.file@1 moyenne"}},
      {in_method("var r = new StreamReader(stream);"), {}},
      {in_method("var w = new StreamWriter(@\"C:\\logs\\app.log\");"),
       {"2:9 file write System.IO -> C:\\logs\\app.log csharp.file@1 haute"}},
      {in_method("var q = new GetObjectRequest { BucketName = \"invoices\", Key = k };"),
       {"2:9 storage read AWSSDK.S3 -> invoices csharp.storage@1 haute"}},
      {in_method("var q = new DeleteObjectRequest { Key = k };"), {"2:9 storage write AWSSDK.S3 csharp.storage@1 haute"}},
  };
  expect_cases(cases);
}

TEST(CSharpFlows, FilesSqlAndEntityFramework) {
  const Case cases[] = {
      {in_method("File.ReadAllText(\"/etc/app.json\");"),
       {"2:1 file read System.IO.File -> /etc/app.json csharp.file@1 haute"}},
      {in_method("System.IO.File.Copy(source, \"backup.db\");"),
       {"2:1 file write System.IO.File -> backup.db csharp.file@1 haute"}},
      {in_method("File.Move(destFileName: \"b.txt\", sourceFileName: a);"),
       {"2:1 file write System.IO.File -> b.txt csharp.file@1 haute"}},
      {in_method("File.Exists(\"a.txt\");"), {}},
      {in_method("IO.File.ReadAllText(\"a.txt\");"), {}},
      // The mode and the access decide, never the path's own text.
      {in_method("File.Open(\"WriteAhead.log\", FileMode.Open);"),
       {"2:1 file read System.IO.File -> WriteAhead.log csharp.file@1 haute"}},
      {in_method("File.Open(path, FileMode.OpenOrCreate);"), {"2:1 file write System.IO.File csharp.file@1 haute"}},
      {in_method("File.Open(\"a.log\", FileMode.Open, FileAccess.ReadWrite);"),
       {"2:1 file write System.IO.File -> a.log csharp.file@1 haute"}},
      {in_method("File.Open(access: FileAccess.Write, path: \"b.log\", mode: FileMode.Open);"),
       {"2:1 file write System.IO.File csharp.file@1 haute"}},
      {in_method("File.Open(\"c.log\", FileMode.Open, FileAccess.Read, FileShare.Write);"),
       {"2:1 file read System.IO.File -> c.log csharp.file@1 haute"}},
      {in_method("ReadAllText(\"x\");"), {}},
      {in_method("conn.Query<Order>(\"select * from orders\");"), {}},
      {in_method("conn.Query<Order>(\"select * from orders\");", {"Dapper.Contrib"}),
       {"3:1 database read Dapper csharp.sql@1 haute [orders]"}},
      {in_method("conn.Execute(param: p, sql: \"delete from carts\");", {"Dapper"}),
       {"3:1 database write Dapper csharp.sql@1 haute [carts]"}},
      {in_method("conn.Execute();", {"Dapper"}), {}},
      {in_method("db.Orders.FromSqlRaw(\"SELECT * FROM Orders WHERE Paid = 1\");"),
       {"2:1 database read EntityFrameworkCore csharp.sql@1 haute [Orders]"}},
      {in_method("var paid = await _db.Orders.Where(o => o.Paid).ToListAsync();"),
       {"2:18 database read EntityFrameworkCore csharp.orm@1 moyenne [Orders] requires dbset:Orders"}},
      {in_method("_db.Orders.Add(order);"),
       {"2:1 database write EntityFrameworkCore csharp.orm@1 moyenne [Orders] requires dbset:Orders"}},
      {in_method("_db.orders.Add(order);"), {}},
      {in_method("_db.Set<Order>().Where(o => o.Paid);"), {}},
      {in_method("await db.SaveChangesAsync();"),
       {"2:7 database write EntityFrameworkCore csharp.orm@1 moyenne requires dbcontext"}},
  };
  expect_cases(cases);
}

TEST(CSharpFlows, HttpMailStorageAndBrokers) {
  const Case cases[] = {
      {in_method("client.GetAsync(\"https://api.example.com/v1/x\");"),
       {"2:1 http call HttpClient -> https://api.example.com/v1/x csharp.http@1 moyenne"}},
      {in_method("client.GetAsync(\"/v1/x\");"), {}},
      {in_method("client.GetAsync(url);"), {}},
      {in_method("client.GetAsync($\"{baseUrl}/x\");"), {}},
      {in_method("client.PostAsync(\"https://api.example.com/items/\" + id, body);"),
       {"2:1 http call HttpClient -> https://api.example.com/items/ csharp.http@1 moyenne"}},
      {in_method("client.GetFromJsonAsync<Item>($\"https://api.example.com/items/{id}\");"),
       {"2:1 http call HttpClient -> https://api.example.com/items/ csharp.http@1 moyenne"}},
      {in_method("client.GetAsync(\"https://shop:s3cret@api.example.com/x?api_key=123&q=1\");"),
       {"2:1 http call HttpClient -> https://api.example.com/x?api_key=&q=1 csharp.http@1 moyenne"}},
      {in_method("smtp.SendMailAsync(msg);", {"System.Net.Mail"}),
       {"3:1 email send System.Net.Mail csharp.email@1 moyenne"}},
      {in_method("this.mailClient.Send(msg);", {"System.Net.Mail", "MailKit.Net.Smtp"}),
       {"4:1 email send MailKit csharp.email@1 moyenne"}},
      {in_method("sender.Send(msg);", {"System.Net.Mail"}), {}},
      {in_method("blob.DeleteAsync();", {"Azure.Storage.Blobs"}),
       {"3:1 storage write Azure.Storage.Blobs csharp.storage@1 moyenne"}},
      {in_method("service.GetBlobContainerClient(\"invoices\").GetBlobClient(name).DownloadAsync();",
                 {"Azure.Storage.Blobs"}),
       {"3:1 storage read Azure.Storage.Blobs -> invoices csharp.storage@1 moyenne"}},
      {in_method("blob.DeleteAsync();"), {}},
      {in_method("channel.BasicPublish(exchange: \"\", routingKey: \"orders\", body: b);", {"RabbitMQ.Client"}),
       {"3:1 broker publish RabbitMQ.Client -> orders csharp.broker@1 haute"}},
      {in_method("channel.BasicPublish(\"billing\", \"k\", null, b);", {"RabbitMQ.Client"}),
       {"3:1 broker publish RabbitMQ.Client -> billing csharp.broker@1 haute"}},
      {in_method("channel.BasicPublish(ex, \"k\", null, b);", {"RabbitMQ.Client"}),
       {"3:1 broker publish RabbitMQ.Client csharp.broker@1 haute"}},
      {in_method("channel.BasicConsume(\"orders-q\", true, consumer);", {"RabbitMQ.Client"}),
       {"3:1 broker consume RabbitMQ.Client -> orders-q csharp.broker@1 haute"}},
      {in_method("channel.BasicConsume(\"orders-q\", true, consumer);", {"Mq = RabbitMQ.Client"}), {}},
      {in_method("consumer.Subscribe(new[] { \"orders\", \"refunds\" });", {"Confluent.Kafka"}),
       {"3:1 broker consume Confluent.Kafka -> orders,refunds csharp.broker@1 haute"}},
      {in_method("consumer.Subscribe(topics);", {"Confluent.Kafka"}),
       {"3:1 broker consume Confluent.Kafka csharp.broker@1 haute"}},
      {in_method("producer.ProduceAsync(\"orders\", msg);", {"Confluent.Kafka"}),
       {"3:1 broker publish Confluent.Kafka -> orders csharp.broker@1 haute"}},
      {in_method("client.CreateSender(\"orders\");", {"Azure.Messaging.ServiceBus"}),
       {"3:1 broker publish Azure.Messaging.ServiceBus -> orders csharp.broker@1 haute"}},
      {in_method("client.CreateProcessor(\"orders\", \"billing\", options);", {"Azure.Messaging.ServiceBus"}),
       {"3:1 broker consume Azure.Messaging.ServiceBus -> orders csharp.broker@1 haute"}},
  };
  expect_cases(cases);
}

TEST(CSharpValues, Literals) {
  const Case cases[] = {
      {in_method("File.ReadAllText(\"a\\tb\");"), {"2:1 file read System.IO.File -> a\\tb csharp.file@1 haute"}},
      {in_method("File.ReadAllText(@\"C:\\data\\\"\"x\"\".txt\");"),
       {"2:1 file read System.IO.File -> C:\\data\\\"x\".txt csharp.file@1 haute"}},
      {in_method("File.ReadAllText((\"p.txt\"));"), {"2:1 file read System.IO.File -> p.txt csharp.file@1 haute"}},
      {in_method("File.ReadAllText(\"\"\"\n    /data/x.txt\n    \"\"\");"),
       {"2:1 file read System.IO.File -> /data/x.txt csharp.file@1 haute"}},
  };
  expect_cases(cases);
}

// The flows and declared names the scan keeps come from the C# file summary's walk; they are
// those of the detector's own walk, and the summary and smells are those without flows.
TEST(CSharpFlows, RidingOnTheSummaryWalkChangesNothing) {
  const std::string texts[] = {
      in_method("var paid = await _db.Orders.Where(o => o.Paid).ToListAsync();\ncmd.CommandText = \"x\" + y;\n"
                "try { await db.SaveChangesAsync(); } catch { }",
                {"Dapper"}),
      "namespace Shop;\nusing RabbitMQ.Client;\nclass C : DbContext { public DbSet<Order> Orders { get; set; } }\n"
      "class P { void M() { channel.BasicConsume(\"q\", true, c); new HttpClient(); } }\n",
  };
  for (const std::string& text : texts) {
    code::ParserPool pool;
    auto tree = tiravelon::testing::parsed(pool.parser(Lang::csharp), text);
    std::shared_ptr<const Found> riding;
    code::CSharpSummary with = code::csharp_summary(tree->root(), text, &riding);
    code::CSharpSummary without = code::csharp_summary(tree->root(), text);
    ASSERT_TRUE(riding) << text;
    EXPECT_EQ(*riding, testing::found(Lang::csharp, text)) << text;
    EXPECT_EQ(*with.summary, *without.summary) << text;
    EXPECT_EQ(with.smells, without.smells) << text;
    EXPECT_EQ(with.smells, smells::from_tree(tree->root(), text)) << text;
  }
}

}  // namespace
}  // namespace tiravelon::flows
