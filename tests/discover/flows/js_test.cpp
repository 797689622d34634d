// The JavaScript-family detector: bindings, string readers, and snippets turned into flows, step by
// step (modules, fetch, file system, decorators, `new` objects, then the method table).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discover/flows/js.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::flows {
namespace {

using code::Lang;
using testing::flows;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::Case;

void expect_cases(std::span<const Case> cases) { testing::expect_cases(cases, Lang::typescript); }

// The context and the value under `var v = ...` of a one-line snippet.
struct Parsed {
  std::string text;
  code::ParserPool pool;
  std::optional<code::syntax::Tree> tree;
  js::Ctx ctx;
  Node value;
  explicit Parsed(std::string source) : text(std::move(source)) {
    tree = tiravelon::testing::parsed(pool.parser(Lang::typescript), text);
    ctx = js::context(tree->root(), text);
    flows::walk(tree->root(), [&](Node n) {
      if (!value && n.kind() == "variable_declarator" && src(n.field("name"), text) == "v") value = n.field("value");
    });
  }
};

TEST(JsContext, BindingsOfImportsAndRequires) {
  Parsed p(
      "import axios from 'axios';\n"
      "import * as fs from 'node:fs';\n"
      "import { send as mail, setApiKey } from '@sendgrid/mail';\n"
      "import 'side-effect';\n"
      "import io from 'socket.io';\n"
      "import db from './db.js';\n"
      "const got = require('got');\n"
      "const { readFile, writeFile: write } = require('node:fs/promises');\n"
      "const S3 = require('aws-sdk').S3;\n"
      "async function f() { const pg = await import('pg'); }\n"
      "let later; later = require('ignored');\n"
      "require('also-ignored');\n"
      "import axios from 'redaxios';\n");
  EXPECT_EQ(p.ctx.bindings, (std::map<std::string, std::string, std::less<>>{
                                {"S3", "aws-sdk.S3"},
                                {"axios", "redaxios"},
                                {"db", "./db.js"},
                                {"fs", "fs"},
                                {"got", "got"},
                                {"io", "socket.io"},
                                {"mail", "@sendgrid/mail.send"},
                                {"pg", "pg"},
                                {"readFile", "fs/promises.readFile"},
                                {"setApiKey", "@sendgrid/mail.setApiKey"},
                                {"write", "fs/promises.writeFile"},
                            }));
  EXPECT_THAT(p.ctx.modules, ElementsAre("./db", "@sendgrid/mail", "aws-sdk", "fs", "fs/promises", "got", "pg",
                                         "redaxios", "socket"));
}

TEST(JsContext, ModuleOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"fs/promises.readFile", "fs/promises"}, {"axios.get", "axios"}, {"@sendgrid/mail.send", "@sendgrid/mail"},
      {"node-fetch", "node-fetch"},            {".hidden", ""},         {"./db.js", "./db"},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(js::module_of(q), want) << q;
}

TEST(JsStrings, ValuesPrefixesPatternsAndLists) {
  struct Read {
    const char* value;
    std::optional<std::string> string_value, string_prefix, pattern;
    std::vector<std::string> strings;
  };
  const Read cases[] = {
      {"'a\\nb'", "a\\nb", "a\\nb", "a\\nb", {"a\\nb"}},
      {"''", "", "", "", {""}},
      {"`plain`", "plain", "plain", "plain", {"plain"}},
      {"`api/${id}/x`", std::nullopt, "api/", std::nullopt, {}},
      {"`${base}/x`", std::nullopt, std::nullopt, std::nullopt, {}},
      {"('q' as string)", "q", "q", "q", {"q"}},
      {"'https://h.io/' + path + '/x'", std::nullopt, "https://h.io/", std::nullopt, {}},
      {"name", std::nullopt, std::nullopt, std::nullopt, {}},
      {"{ cmd: 'sum', 'n': \"2\", k: x, ...rest }", std::nullopt, std::nullopt, "cmd:sum,n:2", {}},
      {"['a', b, 'c']", std::nullopt, std::nullopt, std::nullopt, {"a", "c"}},
  };
  for (const Read& r : cases) {
    Parsed p(std::string("var v = ") + r.value + ";");
    ASSERT_TRUE(p.value) << r.value;
    EXPECT_EQ(js::string_value(p.ctx, p.value), r.string_value) << r.value;
    EXPECT_EQ(js::string_prefix(p.ctx, p.value), r.string_prefix) << r.value;
    EXPECT_EQ(js::pattern(p.ctx, p.value), r.pattern) << r.value;
    EXPECT_EQ(js::strings(p.ctx, p.value), r.strings) << r.value;
  }
  Parsed p("var v = { 'Bucket': 'b', Key: k, Bucket: 'later' };");
  EXPECT_EQ(js::property_string(p.ctx, p.value, "Bucket"), "b");
  EXPECT_FALSE(js::property_string(p.ctx, p.value, "Key"));
  EXPECT_TRUE(js::property(p.ctx, p.value, "Key"));
  EXPECT_FALSE(js::property(p.ctx, p.value, "bucket"));
  EXPECT_FALSE(js::property_string(p.ctx, Node(), "Bucket"));
}

TEST(JsFlows, CallsThroughModulesFetchAndFiles) {
  const Case cases[] = {
      {"import axios from 'axios';\naxios.get('https://api.example.io/users?x=1');",
       {"2:1 http call axios -> https://api.example.io/users?x=1 js.http@1 haute"}},
      {"import axios from 'axios';\naxios('https://api.example.io');",
       {"2:1 http call axios -> https://api.example.io js.http@1 haute"}},
      {"import axios from 'axios';\naxios.post({ url: 'https://api.example.io/x' });",
       {"2:1 http call axios -> https://api.example.io/x js.http@1 haute"}},
      // A relative address is left to the method table, which ends there for an HTTP verb.
      {"import axios from 'axios';\naxios.get('/users');", {}},
      {"import * as http from 'node:http';\nhttp.post('https://api.example.io');\nhttp.get('https://api.example.io');",
       {"3:1 http call http -> https://api.example.io js.http@1 haute"}},
      {"const { readFile } = require('node:fs');\nreadFile('data/in.txt');",
       {"2:1 file read fs -> data/in.txt js.file@1 haute"}},
      {"import fs from 'fs';\nfs.copyFileSync('a.txt', 'b.txt');\nfs.copyFileSync('a.txt');\nfs.createWriteStream(p);",
       {"2:1 file write fs -> b.txt js.file@1 haute", "3:1 file write fs js.file@1 haute",
        "4:1 file write fs js.file@1 haute"}},
      {"import fs from 'fs-extra';\nfs.stat('a');", {}},
      {"import sg from '@sendgrid/mail';\nsg.send(msg);", {"2:1 email send @sendgrid/mail js.email@1 haute"}},
      {"fetch('https://api.example.io/v1');\nwindow.fetch('/relative');\nglobalThis.fetch(`https://h.example.io/${id}`);",
       {"1:1 http call fetch -> https://api.example.io/v1 js.http@1 haute",
        "3:1 http call fetch -> https://h.example.io/ js.http@1 haute"}},
      {"import fetch from 'node-fetch';\nfetch('https://api.example.io');",
       {"2:1 http call node-fetch -> https://api.example.io js.http@1 haute"}},
      // A require only called binds nothing; `this` is never bound.
      {"require('axios').get('https://api.example.io');", {}},
      {"import axios from 'axios';\nthis.http.get('https://api.example.io');",
       {"2:1 http call axios -> https://api.example.io js.http@1 moyenne"}},
  };
  expect_cases(cases);
}

TEST(JsFlows, DecoratorsAndNewObjects) {
  const Case cases[] = {
      {"import { Controller } from '@nestjs/common';\nimport { MessagePattern, EventPattern } from '@nestjs/microservices';\n"
       "class C {\n  @MessagePattern({ cmd: 'sum' }) a() {}\n  @EventPattern('order.paid') b() {}\n}",
       {"4:4 broker consume @nestjs/microservices -> cmd:sum js.broker@1 haute",
        "5:4 broker consume @nestjs/microservices -> order.paid js.broker@1 haute"}},
      {"class C {\n  @MessagePattern({ cmd: 'sum' }) a() {}\n}", {}},
      {"import { Processor } from '@nestjs/bull';\n@Processor('mail')\nclass A {}\n@Processor({ name: 'x' })\nclass B {}",
       {"2:2 broker consume bullmq -> mail js.broker@1 haute", "4:2 broker consume bullmq js.broker@1 haute"}},
      {"import { Queue, Worker } from 'bullmq';\nnew Queue('orders');\nnew Worker('orders', run);",
       {"2:1 broker publish bullmq -> orders js.broker@1 haute", "3:1 broker consume bullmq -> orders js.broker@1 haute"}},
      {"import Queue from 'bull';\nnew Queue('orders');\nnew Worker('orders');",
       {"2:1 broker publish bullmq -> orders js.broker@1 haute"}},
      {"new Queue('orders');", {}},
      {"new sns.PublishCommand({ TopicArn: 'arn:aws:sns:eu-west-1:123:order-events' });\n"
       "new PublishCommand({ TopicArn: arn });\nnew PublishCommand({ Message: 'x' });",
       {"1:1 broker publish @aws-sdk/client-sns -> order-events js.broker@1 haute",
        "2:1 broker publish @aws-sdk/client-sns js.broker@1 haute"}},
      {"new SendMessageCommand({ QueueUrl: 'https://sqs.example.io/123/orders-queue/' });\n"
       "new ReceiveMessageCommand({ QueueUrl: url });",
       {"1:1 broker publish @aws-sdk/client-sqs -> orders-queue js.broker@1 haute",
        "2:1 broker consume @aws-sdk/client-sqs js.broker@1 haute"}},
      {"new GetObjectCommand({ Bucket: 'invoices', Key: k });\nnew PutObjectCommand({ Bucket: b });",
       {"1:1 storage read @aws-sdk/client-s3 -> invoices js.storage@1 haute",
        "2:1 storage write @aws-sdk/client-s3 js.storage@1 haute"}},
  };
  expect_cases(cases);
}

TEST(JsFlows, RawSqlAndDocumentCollections) {
  const Case cases[] = {
      {"import { Pool } from 'pg';\ndb.query('SELECT id FROM orders JOIN items ON x');",
       {"2:1 database read pg js.sql@1 haute [items,orders]"}},
      {"import mysql from 'mysql2';\nconn.query(sql);\nconn.exec(sql);",
       {"2:1 database query mysql2 js.sql@1 moyenne"}},
      {"conn.query(sql);", {}},
      // repo is no database handle: the TypeORM step takes the call.
      {"import pg from 'pg';\nrepo.query(sql);", {"2:1 database read typeorm js.orm@1 moyenne npm:typeorm"}},
      {"sequelize.query(anything);", {"1:1 database query sequelize js.sql@1 haute"}},
      {"import a from 'mysql';\nimport b from 'pg';\ndb.run(\"insert into t values (1)\");",
       {"3:1 database write pg js.sql@1 haute [t]"}},
      {"store.all(`select * from users where id = ${id}`);", {"1:1 database read sql js.sql@1 haute [users]"}},
      {"store.get('plain text');", {}},
      {"this.ordersCollection.insertOne(o);\nCollection.find();\nCollectionCollection.find();",
       {"1:1 database write collection js.nosql@1 moyenne [orders]",
        "3:1 database read collection js.nosql@1 moyenne"}},
      {"db.collection('users').find({});\ndb.collection('').find({});\ndb.collection(name).find({});",
       {"1:1 database read collection js.nosql@1 haute [users]", "2:1 database read collection js.nosql@1 haute",
        "3:1 database read collection js.nosql@1 haute"}},
      {"import { MongoClient } from 'mongodb';\ndb.collection('users').deleteMany({});",
       {"2:1 database write mongodb js.nosql@1 haute [users]"}},
  };
  expect_cases(cases);
}

TEST(JsFlows, OrmCalls) {
  const Case cases[] = {
      {"prisma.user.findMany();\nthis.prisma.post.deleteMany();",
       {"1:1 database read prisma js.orm@1 moyenne [user] npm:@prisma/client",
        "2:1 database write prisma js.orm@1 moyenne [post] npm:@prisma/client"}},
      // Any other method on a Prisma model skips the other ORM steps.
      {"prisma.user.save();", {}},
      {"User.findAll();\nUserModel.bulkCreate(rows);\nModel.create(x);\nUser_2.destroy();\nuser.findAll();",
       {"1:1 database read sequelize js.orm@1 moyenne [User] npm:sequelize",
        "2:1 database write sequelize js.orm@1 moyenne [User] npm:sequelize",
        "3:1 database write sequelize js.orm@1 moyenne [Model] npm:sequelize",
        "4:1 database write sequelize js.orm@1 moyenne [User_2] npm:sequelize"}},
      // The language's own objects are no models, unless the file binds the name itself; a model
      // reached as a property keeps its name.
      {"Math.max(a, b);\nObject.create(null);\nBuffer.count(x);\nPromise.all([]);", {}},
      {"import { Map } from './models';\nMap.findAll();",
       {"2:1 database read sequelize js.orm@1 moyenne [Map] npm:sequelize"}},
      {"const Map = sequelize.define('Map');\nMap.findAll();",
       {"2:1 database read sequelize js.orm@1 moyenne [Map] npm:sequelize"}},
      {"class Set extends Model {}\nfunction Date() {}\nSet.count();\nDate.max();",
       {"3:1 database read sequelize js.orm@1 moyenne [Set] npm:sequelize",
        "4:1 database read sequelize js.orm@1 moyenne [Date] npm:sequelize"}},
      {"db.Object.findAll();\nFile.create(x);",
       {"1:1 database read sequelize js.orm@1 moyenne [Object] npm:sequelize",
        "2:1 database write sequelize js.orm@1 moyenne [File] npm:sequelize"}},
      // A name of a model's shape is never tried as a repository.
      {"UserRepository.save(x);", {}},
      {"userRepository.save(u);\nthis.orderRepo.findOneBy({ id });",
       {"1:1 database write typeorm js.orm@1 moyenne npm:typeorm",
        "2:1 database read typeorm js.orm@1 moyenne npm:typeorm"}},
  };
  expect_cases(cases);
}

TEST(JsFlows, HttpMailAndStorageByMethod) {
  const Case cases[] = {
      {"import got from 'got';\nclient.post('https://api.example.io/x');",
       {"2:1 http call axios -> https://api.example.io/x js.http@1 moyenne"}},
      {"import axios from 'axios';\nimport { Storage } from '@google-cloud/storage';\nclient.get(url);\nfile.delete();",
       {}},
      {"transporter.sendMail(m);\nmailer.sendMail(m);", {"1:1 email send nodemailer js.email@1 moyenne"}},
      {"import nodemailer from 'nodemailer';\nmailer.sendMail(m);", {"2:1 email send nodemailer js.email@1 moyenne"}},
      {"import S3 from 'aws-sdk/clients/s3';\ns3.getObject({ Bucket: 'invoices' });\ns3.putObject({ Bucket: b });",
       {"2:1 storage read aws-sdk -> invoices js.storage@1 moyenne", "3:1 storage write aws-sdk js.storage@1 moyenne"}},
      {"import { BlobServiceClient } from '@azure/storage-blob';\nblob.uploadData(buf);",
       {"2:1 storage write @azure/storage-blob js.storage@1 moyenne"}},
      {"import { Storage } from '@google-cloud/storage';\n"
       "storage.bucket('media').file('a.png').save(data);\n"
       "storage.bucket('media').save(data);\n"
       "storage.bucket('low').file('a').file('b').file('c').save(data);\n"
       "storage.bucket('deep').file('a').file('b').file('c').file('d').save(data);",
       {"2:1 storage write @google-cloud/storage -> media js.storage@1 moyenne",
        "3:1 storage write @google-cloud/storage -> media js.storage@1 moyenne",
        "4:1 storage write @google-cloud/storage -> low js.storage@1 moyenne",
        "5:1 storage write @google-cloud/storage js.storage@1 moyenne"}},
  };
  expect_cases(cases);
}

TEST(JsFlows, Brokers) {
  const Case cases[] = {
      {"import { Kafka } from 'kafkajs';\nproducer.send({ topic: 'orders', messages: [] });\n"
       "producer.send({ other: 1 });\nconsumer.subscribe({ topic: 'a', topics: ['b', 'c'] });\nconsumer.subscribe();",
       {"2:1 broker publish kafkajs -> orders js.broker@1 moyenne",
        "4:1 broker consume kafkajs -> a,b,c js.broker@1 moyenne", "5:1 broker consume kafkajs js.broker@1 moyenne"}},
      {"import amqp from 'amqplib';\nch.publish('', 'jobs', buf);\nch.publish('events', 'k', buf);\n"
       "ch.consume('jobs', fn);\nch.sendToQueue('mail', buf);",
       {"2:1 broker publish amqplib -> jobs js.broker@1 moyenne",
        "3:1 broker publish amqplib -> events js.broker@1 moyenne",
        "4:1 broker consume amqplib -> jobs js.broker@1 moyenne",
        "5:1 broker publish amqplib -> mail js.broker@1 moyenne"}},
      {"import { ClientProxy } from '@nestjs/microservices';\nthis.client.emit('order.created', o);\nthis.bus.emit('x', o);",
       {"2:1 broker publish @nestjs/microservices -> order.created js.broker@1 moyenne"}},
      {"import { connect } from 'nats';\nnc.request('orders.get', data);\nnc.subscribe('orders.*');",
       {"2:1 broker publish nats -> orders.get js.broker@1 moyenne",
        "3:1 broker consume nats -> orders.* js.broker@1 moyenne"}},
      {"import { connect } from 'nats';\nimport axios from 'axios';\nnc.request('orders.get', data);", {}},
      {"import Redis from 'ioredis';\nredis.publish('news', m);\nsub.psubscribe('news.*');",
       {"2:1 broker publish redis -> news js.broker@1 moyenne", "3:1 broker consume redis -> news.* js.broker@1 moyenne"}},
      {"import { PubSub } from '@google-cloud/pubsub';\npubsub.topic('events').publishMessage({ data });\n"
       "topic.publish(buf);\npubsub.subscription('events-sub');",
       {"2:1 broker publish @google-cloud/pubsub -> events js.broker@1 moyenne",
        "3:1 broker publish @google-cloud/pubsub js.broker@1 moyenne",
        "4:1 broker consume @google-cloud/pubsub -> events-sub js.broker@1 moyenne"}},
      {"redis.publish('news', m);", {}},
  };
  expect_cases(cases);
}

TEST(JsFlows, TheThreeGrammarsShareOneDetector) {
  std::string_view text = "import axios from 'axios';\nconst A = () => axios.get('https://api.example.io');\n";
  std::vector<std::string> want = {"2:17 http call axios -> https://api.example.io js.http@1 haute"};
  for (Lang lang : {Lang::typescript, Lang::tsx, Lang::javascript}) EXPECT_EQ(flows(lang, text), want);
}

TEST(JsFlows, DeepNestingStaysOffTheCallStack) {
  std::string text = "import axios from 'axios';\nconst v = ";
  for (int i = 0; i < 20000; ++i) text += "(";
  text += "'x'";
  for (int i = 0; i < 20000; ++i) text += ")";
  text += ";\n";
  for (int i = 0; i < 20000; ++i) text += "a.";
  text += "b('https://h.example.io');\n";
  EXPECT_THAT(flows(Lang::javascript, text), IsEmpty());
}

}  // namespace
}  // namespace tiravelon::flows

namespace tiravelon::flows {
namespace {

TEST(JsFlows, TheParseFindsWhatTheDetectorFinds) {
  // The parse feeds the detector from the walk its other readers share.
  std::string_view text =
      "import axios from 'axios';\nimport { Worker } from 'bullmq';\n"
      "new Worker('orders');\naxios.get('https://api.example.io').then(() => fetch('https://b.example.io'));\n";
  code::ParserPool pool;
  std::vector<code::Spec> specs = code::specs_of(pool, text, Lang::typescript);
  ASSERT_FALSE(specs.empty());
  const auto* kept = std::get_if<code::Flows>(&specs.back());
  ASSERT_TRUE(kept && kept->found);
  EXPECT_EQ(*kept->found, testing::found(Lang::typescript, text));
  EXPECT_EQ(kept->found->flows.size(), 3u);
}

}  // namespace
}  // namespace tiravelon::flows
