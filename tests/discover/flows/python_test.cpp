// The Python detector: snippets turned into flows, rule family by rule family, and the task names
// a file declares.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discover/flows/python.hpp"
#include "support.hpp"

namespace tiravelon::flows {
namespace {

using code::Lang;
using ::testing::ElementsAre;
using testing::flows;
using ::testing::IsEmpty;

using testing::Case;

// Fixes the language for this file's tests. A snippet is parsed on its own and its whole list of
// flows is compared in order, so an extra, missing or moved flow fails too. A mismatch prints the
// snippet and lets the remaining cases run.
void expect_cases(std::span<const Case> cases) { testing::expect_cases(cases, Lang::python); }

// Literal SQL is enough without an import, and the tech is then given as DB-API. With a variable
// as the query the import has to name the tech, the op stays the neutral "query" and confidence
// drops from haute to moyenne. The receiver counts as well: a cursor() call at the end of a chain
// passes, while self.client and a bare execute() give nothing.
TEST(PythonFlows, Sql) {
  const Case cases[] = {
      {"import sqlite3\ncursor.execute(\"SELECT * FROM orders\")\n",
       {"2:1 database read sqlite3 python.sql@1 haute [orders]"}},
      {"cursor.execute('SELECT * FROM orders')\n", {"1:1 database read DB-API python.sql@1 haute [orders]"}},
      {"import psycopg2\nconn.execute(query)\n", {"2:1 database query psycopg2 python.sql@1 moyenne"}},
      {"import psycopg2\nself.client.execute(query)\n", {}},
      {"import psycopg2\nget_db().cursor().execute(query)\n", {"2:1 database query psycopg2 python.sql@1 moyenne"}},
      {"import psycopg2\ncur.executemany(sql='INSERT INTO shipments (id) VALUES (%s)', seq=rows)\n",
       {"2:1 database write psycopg2 python.sql@1 haute [shipments]"}},
      {"execute('SELECT 1')\n", {}},
  };
  expect_cases(cases);
}

// The Django half needs no import: a capitalised name before .objects and a known method are the
// evidence, so user.objects and User.objects.refresh() give nothing. The session half does need
// the sqlalchemy import, as the last case shows by repeating an earlier call without it.
TEST(PythonFlows, OrmModelsAndSessions) {
  // The entity is the last name before .objects, so app.models.Order.objects.create gives [Order].
  // Calls that carry SQL move to python.sql: raw() reports the table auth_user from its text
  // instead of the model User, and has no package.
  const Case cases[] = {
      {"User.objects.filter(active=True)\n", {"1:1 database read django python.orm@1 moyenne [User] pypi:django"}},
      {"app.models.Order.objects.create(total=1)\n",
       {"1:1 database write django python.orm@1 moyenne [Order] pypi:django"}},
      {"user.objects.filter()\n", {}},
      {"User.objects.refresh()\n", {}},
      {"User.objects.raw('SELECT * FROM auth_user')\n", {"1:1 database read django python.sql@1 haute [auth_user]"}},
      {"import sqlalchemy\ndb.session.add(u)\n", {"2:1 database write sqlalchemy python.orm@1 moyenne"}},
      {"import sqlalchemy\ndb.session.execute(stmt)\n", {"2:1 database query sqlalchemy python.sql@1 moyenne"}},
      {"import sqlalchemy\ndb.session.refresh(u)\n", {}},
      {"db.session.add(u)\n", {}},
  };
  expect_cases(cases);
}

// A call through the imported module, or its alias as in h.request, is haute and names the
// function. An unknown receiver such as s is moyenne and names just the library. An address that
// starts with no literal text gives no flow at all, unlike a file path, which may be left out.
TEST(PythonFlows, Http) {
  // An f-string is kept up to its first placeholder: '/orders/{oid}' ends as '/orders/', while
  // '{API}/orders' has nothing before the placeholder and is dropped. In a query string the token
  // loses its value but keeps its name, and page=2 stays whole.
  const Case cases[] = {
      {"import requests\nrequests.get('https://api.stripe.com/v1/charges')\n",
       {"2:1 http call requests.get -> https://api.stripe.com/v1/charges python.http@1 haute"}},
      {"import requests\nrequests.get(url)\n", {}},
      {"import requests\ns.get('https://api.x.io/a')\n",
       {"2:1 http call requests -> https://api.x.io/a python.http@1 moyenne"}},
      {"import requests\ns.options('https://api.x.io/a')\n", {}},
      {"import httpx as h\nh.request('POST', url='https://api.x.io/b')\n",
       {"2:1 http call httpx.request -> https://api.x.io/b python.http@1 haute"}},
      {"import requests\nrequests.post(f'https://api.x.io/orders/{oid}')\n",
       {"2:1 http call requests.post -> https://api.x.io/orders/ python.http@1 haute"}},
      {"import requests\nrequests.get(f'{API}/orders')\n", {}},
      {"import urllib.request\nurllib.request.urlopen('https://api.x.io/feed')\n",
       {"2:1 http call urllib.request.urlopen -> https://api.x.io/feed python.http@1 haute"}},
      // Credentials written into an address are never kept.
      {"import requests\nrequests.get('https://user:pw@api.x.io/a?token=abc&page=2')\n",
       {"2:1 http call requests.get -> https://api.x.io/a?token=&page=2 python.http@1 haute"}},
  };
  expect_cases(cases);
}

// The mode decides the op: no mode or 'rb' reads, while 'r+', 'a', 'wb' and 'x' write. A variable
// or blank path still gives a flow, without a target. For shutil.copy the target is the second
// argument, the destination. Methods on an unknown receiver count just when pathlib or smtplib is
// imported.
TEST(PythonFlows, FilesAndMail) {
  const Case cases[] = {
      {"open('a.txt')\nopen('a.txt', 'rb')\nopen('a', 'r+')\nopen('a', mode='a')\nopen('a', 'wb')\n"
       "open(path)\nopen('  ')\n",
       {"1:1 file read open -> a.txt python.file@1 haute", "2:1 file read open -> a.txt python.file@1 haute",
        "3:1 file write open -> a python.file@1 haute", "4:1 file write open -> a python.file@1 haute",
        "5:1 file write open -> a python.file@1 haute", "6:1 file read open python.file@1 haute",
        "7:1 file read open python.file@1 haute"}},
      {"import io\nio.open(file='log.txt', mode='x')\n", {"2:1 file write io.open -> log.txt python.file@1 haute"}},
      {"import shutil\nshutil.copy(src, '/data/out')\n",
       {"2:1 file write shutil.copy -> /data/out python.file@1 haute"}},
      {"from pathlib import Path\nPath('out.txt').write_text(s)\np.write_text(s)\n",
       {"2:1 file write pathlib -> out.txt python.file@1 haute", "3:1 file write pathlib python.file@1 moyenne"}},
      {"p.read_text()\n", {}},
      {"import smtplib\nserver.sendmail(a, b, m)\n", {"2:1 email send smtplib python.email@1 moyenne"}},
      {"from django.core.mail import send_mail\nsend_mail('s', 'm', 'a', ['b'])\n",
       {"2:1 email send django.core.mail.send_mail python.email@1 haute"}},
  };
  expect_cases(cases);
}

// The bucket's place depends on the method: second argument for upload_file, first for
// download_file, or the Bucket keyword. When it is a variable the flow stays and the target is
// left out.
TEST(PythonFlows, Storage) {
  // In the Google chains the bucket is looked for back along the receiver, to a limited depth:
  // 'media' is found two calls back, 'deep' at five calls back is not, and that read has no
  // target.
  const Case cases[] = {
      {"import boto3\ns3.upload_file('local.txt', 'bucket-a', 'key')\ns3.download_file('bucket-b', 'key', 'f')\n"
       "s3.get_object(Bucket=name)\ns3.put_object(Bucket=name, Key=k)\ns3.upload_file('f', Bucket='c')\n",
       {"2:1 storage write boto3 -> bucket-a python.storage@1 moyenne",
        "3:1 storage read boto3 -> bucket-b python.storage@1 moyenne",
        "4:1 storage read boto3 python.storage@1 moyenne", "5:1 storage write boto3 python.storage@1 moyenne",
        "6:1 storage write boto3 -> c python.storage@1 moyenne"}},
      {"from azure.storage.blob import BlobClient\nblob.upload_blob(data)\n",
       {"2:1 storage write azure.storage.blob python.storage@1 moyenne"}},
      {"from google.cloud import storage\nclient.bucket('media').blob(name).upload_from_filename(f)\n"
       "blob.upload_from_filename(f)\nc.bucket('deep').a().b().c().d().download_as_text()\n",
       {"2:1 storage write google.cloud.storage -> media python.storage@1 moyenne",
        "3:1 storage write google.cloud.storage python.storage@1 moyenne",
        "4:1 storage read google.cloud.storage python.storage@1 moyenne"}},
  };
  expect_cases(cases);
}

// Targets are cut down to the bare name so that both ends of a queue can match: the ARN gives
// "orders", the queue address gives "jobs-queue" despite its trailing slash, and the topic path
// gives "orders".
TEST(PythonFlows, Brokers) {
  const Case cases[] = {
      {"import boto3\nsns.publish(TopicArn='arn:aws:sns:eu-west-1:123:orders', Message=m)\nsns.publish(Message=m)\n"
       "sqs.send_message(QueueUrl='https://sqs.eu-west-1.amazonaws.com/123/jobs-queue/', MessageBody=b)\n",
       {"2:1 broker publish boto3 -> orders python.broker@1 moyenne",
        "4:1 broker publish boto3 -> jobs-queue python.broker@1 moyenne"}},
      {"from kafka import KafkaConsumer\nKafkaConsumer('orders', 'payments', group_id=g)\nKafkaConsumer(group_id=g)\n"
       "consumer.subscribe(['orders'])\nproducer.send('orders', v)\n",
       {"2:1 broker consume kafka.KafkaConsumer -> orders,payments python.broker@1 haute",
        "3:1 broker consume kafka.KafkaConsumer python.broker@1 haute",
        "4:1 broker consume kafka -> orders python.broker@1 moyenne",
        "5:1 broker publish kafka -> orders python.broker@1 moyenne"}},
      {"from confluent_kafka import Producer\np.produce(topic='audit', value=v)\n",
       {"2:1 broker publish confluent_kafka -> audit python.broker@1 moyenne"}},
      {"import pika\nch.basic_publish(exchange='', routing_key='jobs', body=b)\n"
       "ch.basic_publish(exchange='events', routing_key='jobs', body=b)\nch.basic_consume(queue='jobs', "
       "on_message_callback=cb)\n",
       {"2:1 broker publish pika -> jobs python.broker@1 moyenne",
        "3:1 broker publish pika -> events python.broker@1 moyenne",
        "4:1 broker consume pika -> jobs python.broker@1 moyenne"}},
      {"import redis\nr.publish('ord' 'ers', m)\np.subscribe(b'orders')\n",
       {"2:1 broker publish redis -> orders python.broker@1 moyenne",
        "3:1 broker consume redis python.broker@1 moyenne"}},
      {"import nats\nnc.publish(subject='orders', payload=b)\n",
       {"2:1 broker publish nats -> orders python.broker@1 moyenne"}},
      {"from google.cloud import pubsub_v1\npublisher.publish('projects/p/topics/orders', data)\n"
       "subscriber.subscribe(subscriber.subscription_path('p', 'orders-sub'), callback=cb)\n",
       {"2:1 broker publish google.cloud.pubsub -> orders python.broker@1 moyenne",
        "3:1 broker consume google.cloud.pubsub -> orders-sub python.broker@1 moyenne"}},
  };
  expect_cases(cases);
}

// A decorated function is a consumer, placed at its name: column 5, after "def ". @app.task,
// @celery.task and @shared_task stand without an import, @worker.task needs one, and other
// decorators may come before.
TEST(PythonFlows, CeleryTasksAndCalls) {
  // The task published is the last name before .delay or .apply_async, so tasks.resize gives
  // "resize"; get(x) has no such name and gives nothing. The "requires" key has the same form as
  // the names a file declares.
  const Case cases[] = {
      {"@app.task\ndef resize(x):\n    pass\n", {"2:5 broker consume celery -> resize python.broker@1 haute"}},
      {"@worker.task\ndef a():\n    pass\n", {}},
      {"import celery\n@worker.task\ndef a():\n    pass\n", {"3:5 broker consume celery -> a python.broker@1 haute"}},
      {"@shared_task(bind=True)\ndef b(self):\n    pass\n", {"2:5 broker consume celery -> b python.broker@1 haute"}},
      {"@property\n@celery.task()\ndef c():\n    pass\n", {"3:5 broker consume celery -> c python.broker@1 haute"}},
      {"resize.delay(1)\ntasks.resize.apply_async()\nget(x).delay()\n",
       {"1:1 broker publish celery -> resize python.broker@1 moyenne requires celery:resize",
        "2:1 broker publish celery -> resize python.broker@1 moyenne requires celery:resize"}},
  };
  expect_cases(cases);
}

TEST(PythonFlows, TaskNamesAreDeclaredOnce) {
  Found found = testing::found(Lang::python,
                               "@app.task\ndef resize():\n    pass\n\n@shared_task\ndef resize():\n    pass\n"
                               "@app.task\ndef crop():\n    pass\n");
  // ElementsAre also checks order: crop comes first although it is declared last, and the two
  // resize tasks share one entry.
  EXPECT_THAT(found.declared, ElementsAre("celery:crop", "celery:resize"));
  // Flows are not merged the way names are: both resize functions and crop count, which makes 3.
  EXPECT_EQ(found.flows.size(), 3u);
  EXPECT_THAT(testing::found(Lang::python, "print(1)\n").declared, IsEmpty());
}

}  // namespace
}  // namespace tiravelon::flows
