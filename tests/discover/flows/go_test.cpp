// The Go detector: import names, snippets turned into flows, rule family by rule family.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discover/flows/go.hpp"
#include "support.hpp"

namespace tiravelon::flows {
namespace {

using code::Lang;
using testing::flows;

using testing::Case;

void expect_cases(std::span<const Case> cases) { testing::expect_cases(cases, Lang::go); }

TEST(GoFlows, LocalNamesOfImports) {
  const std::pair<const char*, const char*> cases[] = {
      {"database/sql", "sql"},
      {"github.com/segmentio/kafka-go", "kafka"},
      {"github.com/nats-io/nats.go", "natsgo"},
      {"github.com/rabbitmq/amqp091-go", "amqp091"},
      {"github.com/jackc/pgx/v5", "pgx"},
      {"github.com/aws/aws-sdk-go-v2/service/s3", "s3"},
      {"github.com/x/go-go-redis-go-go", "redis"},
      {"v2", "v2"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(go::local_name(path), want) << path;
}

TEST(GoFlows, MessageLiterals) {
  const Case cases[] = {
      {"package p\nimport (\n\tk \"github.com/segmentio/kafka-go\"\n)\n"
       "var w = k.WriterConfig{Brokers: b, Topic: \"orders\"}\nvar r = k.ReaderConfig{Topic: \"orders\"}\n",
       {"5:9 broker publish kafka-go -> orders go.broker@1 haute",
        "6:9 broker consume kafka-go -> orders go.broker@1 haute"}},
      {"package p\nimport \"github.com/IBM/sarama\"\nvar m = &sarama.ProducerMessage{Topic: \"orders\", Value: v}\n",
       {"3:10 broker publish sarama -> orders go.broker@1 haute"}},
      {"package p\nimport \"github.com/aws/aws-sdk-go-v2/service/s3\"\n"
       "var a = s3.PutObjectInput{Bucket: aws.String(\"invoices\")}\nvar b = &s3.GetObjectInput{Bucket: &name}\n"
       "var c = s3.DeleteObjectInput{Bucket: aws.String(name)}\n",
       {"3:9 storage write aws-sdk-go -> invoices go.storage@1 haute",
        "4:10 storage read aws-sdk-go go.storage@1 haute", "5:9 storage write aws-sdk-go go.storage@1 haute"}},
      {"package p\nimport \"github.com/aws/aws-sdk-go/service/sqs\"\n"
       "var d = sqs.SendMessageInput{QueueUrl: aws.String(\"https://sqs.eu-west-1.amazonaws.com/123/jobs\")}\n",
       {"3:9 broker publish aws-sdk-go -> jobs go.broker@1 haute"}},
      // Without the import, a literal of the same name is someone else's type.
      {"package p\nvar w = kafka.WriterConfig{Topic: \"orders\"}\n", {}},
  };
  expect_cases(cases);
}

TEST(GoFlows, PackageCalls) {
  const Case cases[] = {
      {"package p\nimport (\"os\"; \"io/ioutil\")\nfunc f() {\n"
       "os.OpenFile(\"a.log\", os.O_CREATE|os.O_WRONLY, 0644)\nos.OpenFile(\"b.log\", os.O_RDONLY, "
       "0)\nos.OpenFile(\"c.log\")\n"
       "ioutil.ReadFile(\"conf.json\")\nos.Create(name)\nos.Getenv(\"X\")\n}\n",
       {"4:1 file write os -> a.log go.file@1 haute", "5:1 file read os -> b.log go.file@1 haute",
        "6:1 file read os -> c.log go.file@1 haute", "7:1 file read io/ioutil -> conf.json go.file@1 haute",
        "8:1 file write os go.file@1 haute"}},
      {"package p\nimport \"net/http\"\nfunc f() {\n"
       "http.Get(\"https://api.stripe.com/v1/charges\")\nhttp.Get(\"https://api.stripe.com/v1/charges/\" + id)\n"
       "http.Get(\"/relative\")\nhttp.Get(url)\nhttp.DefaultClient.Get(\"https://api.x.io\")\n"
       "http.NewRequest(\"GET\", \"https://api.x.io/a\")\nhttp.NewRequestWithContext(ctx, \"GET\", "
       "`https://api.x.io/b`)\n"
       "http.NewRequest(\"GET\")\nhttp.Get(\"https://user:secret@api.x.io/a?api_key=1\")\n}\n",
       {"4:1 http call net/http -> https://api.stripe.com/v1/charges go.http@1 haute",
        "5:1 http call net/http -> https://api.stripe.com/v1/charges/ go.http@1 haute",
        "9:1 http call net/http -> https://api.x.io/a go.http@1 haute",
        "10:1 http call net/http -> https://api.x.io/b go.http@1 haute",
        "12:1 http call net/http -> https://api.x.io/a?api_key= go.http@1 haute"}},
      {"package p\nimport \"net/smtp\"\nfunc f() {\nsmtp.SendMail(addr, auth, from, to, msg)\n}\n",
       {"4:1 email send net/smtp go.email@1 haute"}},
      // A package call no row lists makes nothing, and no method rule is tried.
      {"package p\nimport \"database/sql\"\nfunc f() {\nsql.Open(\"postgres\", dsn)\nsql.Query(\"SELECT 1 FROM "
       "t\")\n}\n",
       {}},
  };
  expect_cases(cases);
}

TEST(GoFlows, Sql) {
  const Case cases[] = {
      {"package p\nimport \"database/sql\"\nfunc f() {\n"
       "db.Query(q)\ndb.Query(\"SELECT id FROM orders\")\nstmt.Exec(\"INSERT INTO t VALUES "
       "(1)\")\ns.insertStmt.Exec(a)\n"
       "cache.Get(\"k\")\ns.pool.QueryContext(ctx, \"UPDATE orders SET paid = true\")\nrows.Scan(&id)\n}\n",
       {"4:1 database query database/sql go.sql@1 moyenne", "5:1 database read database/sql go.sql@1 haute [orders]",
        "6:1 database query database/sql go.sql@1 haute", "7:1 database query database/sql go.sql@1 moyenne",
        "9:1 database write database/sql go.sql@1 haute [orders]"}},
      {"package p\nfunc f() {\ndb.Query(q)\nr.Query()\nsomething.Query(\"select name from users\")\n}\n",
       {"3:1 database query sql go.sql@1 moyenne", "5:1 database read sql go.sql@1 haute [users]"}},
      {"package p\nimport \"github.com/jmoiron/sqlx\"\nfunc f() {\ncache.Get(\"k\")\ndb.Get(&u, \"SELECT * FROM "
       "users\")\n}\n",
       {"5:1 database read github.com/jmoiron/sqlx go.sql@1 haute [users]"}},
      {"package p\nimport \"github.com/jackc/pgx/v5/pgxpool\"\nfunc f() {\npool.Query(q)\n}\n",
       {"4:1 database query github.com/jackc/pgx go.sql@1 moyenne"}},
      {"package p\nimport \"github.com/jackc/pgxx\"\nfunc f() {\npool.Query(q)\n}\n", {}},
  };
  expect_cases(cases);
}

TEST(GoFlows, Gorm) {
  const Case cases[] = {
      {"package p\nimport \"gorm.io/gorm\"\nfunc f() {\n"
       "s.DB.Create(&o)\ndb.Where(\"a = ?\", 1).Find(&os)\ndb.Raw(\"SELECT * FROM "
       "orders\").Scan(&r)\ncache.Save(x)\n}\n",
       {"4:1 database write gorm go.orm@1 moyenne", "6:1 database read gorm go.sql@1 moyenne [orders]"}},
  };
  expect_cases(cases);
}

TEST(GoFlows, BrokerAndStorageClients) {
  const Case cases[] = {
      {"package p\nimport \"github.com/IBM/sarama\"\nfunc f() {\n"
       "group.Consume(ctx, []string{\"orders\", \"payments\"}, h)\ngroup.Consume(ctx, topics, h)\n"
       "c.ConsumePartition(\"orders\", 0, 0)\n}\n",
       {"4:1 broker consume sarama -> orders,payments go.broker@1 moyenne",
        "5:1 broker consume sarama go.broker@1 moyenne", "6:1 broker consume sarama -> orders go.broker@1 moyenne"}},
      {"package p\nimport amqp \"github.com/rabbitmq/amqp091-go\"\nfunc f() {\n"
       "ch.Publish(\"\", \"jobs\", false, false, msg)\nch.Publish(\"events\", \"jobs\", false, false, msg)\n"
       "ch.PublishWithContext(ctx, \"\", \"orders.created\", false, false, msg)\nch.Publish(ex, \"jobs\", false, "
       "false, msg)\n"
       "ch.Consume(\"jobs\", \"\", true, false, false, false, nil)\n}\n",
       {"4:1 broker publish amqp -> jobs go.broker@1 moyenne", "5:1 broker publish amqp -> events go.broker@1 moyenne",
        "6:1 broker publish amqp -> orders.created go.broker@1 moyenne", "7:1 broker publish amqp go.broker@1 moyenne",
        "8:1 broker consume amqp -> jobs go.broker@1 moyenne"}},
      // NATS is tried before AMQP; a blank destination is none.
      {"package p\nimport (\"github.com/nats-io/nats.go\"; \"github.com/streadway/amqp\")\nfunc f() {\n"
       "nc.Publish(\"orders\", data)\nnc.QueueSubscribe(\"orders\", \"workers\", h)\nnc.Publish(\"  \", data)\n}\n",
       {"4:1 broker publish nats -> orders go.broker@1 moyenne",
        "5:1 broker consume nats -> orders go.broker@1 moyenne", "6:1 broker publish nats go.broker@1 moyenne"}},
      {"package p\nimport \"cloud.google.com/go/pubsub\"\nfunc f() {\n"
       "client.Topic(\"orders\").Publish(ctx, msg)\nt.Publish(ctx, "
       "msg)\nclient.Subscription(\"orders-sub\").Receive(ctx, h)\n}\n",
       {"4:1 broker publish pubsub -> orders go.broker@1 moyenne", "5:1 broker publish pubsub go.broker@1 moyenne",
        "6:1 broker consume pubsub -> orders-sub go.broker@1 moyenne"}},
      {"package p\nimport \"cloud.google.com/go/storage\"\nfunc f() {\n"
       "client.Bucket(\"media\").Object(name).NewWriter(ctx)\nclient.Bucket(\"media\").A().B().C().NewReader(ctx)\n"
       "client.Bucket(\"media\").A().B().C().D().NewReader(ctx)\nstorage.Delete(ctx)\n}\n",
       {"4:1 storage write cloud.google.com/go/storage -> media go.storage@1 moyenne",
        "5:1 storage read cloud.google.com/go/storage -> media go.storage@1 moyenne",
        "6:1 storage read cloud.google.com/go/storage go.storage@1 moyenne"}},
  };
  expect_cases(cases);
}

TEST(GoFlows, ImportsAfterTheCallsStillCount) {
  // The grammar takes an import declaration anywhere at the top level of a damaged file.
  EXPECT_EQ(
      flows(Lang::go, "package p\nfunc f() {\nnc.Publish(\"orders\", d)\n}\nimport \"github.com/nats-io/nats.go\"\n"),
      std::vector<std::string>{"3:1 broker publish nats -> orders go.broker@1 moyenne"});
}

}  // namespace
}  // namespace tiravelon::flows
