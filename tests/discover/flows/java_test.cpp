// The Java detector: its context, and snippets turned into flows rule by rule (object creations,
// annotations, then the invocation steps in their order).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discover/flows/java.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::flows {
namespace {

using code::Lang;
using testing::flows;

using testing::Case;

// `statement` on line 2 of a method, after the class's `members` and the file's `imports`.
std::string in_method(std::string_view statement, std::string_view members = "", std::string_view imports = "") {
  return std::string(imports) + "class A { " + std::string(members) + " void m() {\n" + std::string(statement) +
         "\n} }";
}

void expect_cases(std::span<const Case> cases) { testing::expect_cases(cases, Lang::java); }

TEST(JavaContext, ImportsTypesAndConstants) {
  std::string text =
      "import org.apache.kafka.clients.consumer.KafkaConsumer;\n"
      "import java.util.*;\n"
      "import Lonely;\n"
      "class A {\n"
      "  static final String TOPIC = \"orders\";\n"
      "  private KafkaTemplate<String, Order> kafka;\n"
      "  String a = \"x\", b = other;\n"
      "  void m(java.util.Map<String, Object> meta, RestTemplate c) { JdbcTemplate c = null; }\n"
      "}\n";
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(Lang::java), text);
  java::Ctx ctx = java::context(tree->root(), text);
  EXPECT_THAT(ctx.imports, ::testing::ElementsAre("org.apache.kafka.clients.consumer.KafkaConsumer", "java.util"));
  EXPECT_TRUE(ctx.imports_prefix("org.apache.kafka"));
  EXPECT_FALSE(ctx.imports_prefix("org.springframework"));
  EXPECT_EQ(ctx.types, (std::unordered_map<std::string_view, std::string_view>{{"TOPIC", "String"},
                                                                         {"a", "String"},
                                                                         {"b", "String"},
                                                                         {"c", "JdbcTemplate"},
                                                                         {"kafka", "KafkaTemplate"},
                                                                         {"meta", "Map"}}));
  EXPECT_EQ(ctx.constants, (std::map<std::string, std::string, std::less<>>{{"TOPIC", "orders"}, {"a", "x"}}));
}

TEST(JavaValues, SimpleTypesAndDestinations) {
  EXPECT_EQ(java::simple_type(" java.util.Map<String, Object>"), "Map");
  EXPECT_EQ(java::simple_type("KafkaTemplate<String, Order>"), "KafkaTemplate");
  EXPECT_EQ(java::destination(std::string("orders")), "orders");
  EXPECT_EQ(java::destination(std::string("${app.topic}")), std::nullopt);
  EXPECT_EQ(java::destination(std::string("#{bean.queue}")), std::nullopt);
}

TEST(JavaFlows, CreationsAndAnnotations) {
  const std::string kafka = "import org.apache.kafka.clients.producer.ProducerRecord;\n";
  const std::string data = "import org.springframework.data.jpa.repository.Query;\n";
  const Case cases[] = {
      {in_method("new RandomAccessFile(\"data.bin\", \"rw\");"),
       {"2:1 file write java.io -> data.bin java.file@1 haute"}},
      {in_method("new RandomAccessFile(\"data.bin\", \"r\");"), {"2:1 file read java.io -> data.bin java.file@1 haute"}},
      {in_method("new FileReader(new File(\"in.csv\"));"), {"2:1 file read java.io -> in.csv java.file@1 haute"}},
      {in_method("new FileOutputStream(path);"), {"2:1 file write java.io java.file@1 haute"}},
      {in_method("new PrintWriter(new File(\"out.txt\"));"), {"2:1 file write java.io -> out.txt java.file@1 haute"}},
      {in_method("new PrintWriter(writer);"), {}},
      {in_method("new PrintStream(this.stream);"), {}},
      {in_method("producer.send(new ProducerRecord<>(\"orders\", k, v));", "", kafka),
       {"3:15 broker publish kafka-clients -> orders java.broker@1 haute"}},
      {in_method("kafkaTemplate.send(new ProducerRecord<>(\"orders\", v));", "", kafka),
       {"3:1 broker publish spring-kafka java.broker@1 haute",
        "3:20 broker publish kafka-clients -> orders java.broker@1 haute"}},
      {in_method("producer.send(new ProducerRecord<>(\"orders\", k, v));"), {}},
      {"class A {\n@KafkaListener(topics = {\"orders\", \"orders\", \"refunds\"})\nvoid on(String m) {}\n}",
       {"2:1 broker consume spring-kafka -> orders,refunds java.broker@1 haute"}},
      {"class A {\n@org.springframework.amqp.rabbit.annotation.RabbitListener(queues = \"${app.queue}\")\nvoid on() {}\n}",
       {"2:1 broker consume spring-amqp java.broker@1 haute"}},
      {"class A {\nstatic final String Q = \"billing\";\n@JmsListener(destination = Q)\nvoid on() {}\n}",
       {"3:1 broker consume spring-jms -> billing java.broker@1 haute"}},
      {"class A {\n@SqsListener(\"invoices\")\nvoid on() {}\n@SqsListener\nvoid off() {}\n}",
       {"2:1 broker consume spring-cloud-aws -> invoices java.broker@1 haute"}},
      {data + "interface R {\n@Query(\"select o from Order o\")\nList<Order> all();\n}",
       {"3:1 database read spring-data java.orm@1 haute [Order]"}},
      {data + "interface R {\n@Query(value = \"update items set done = 1\", nativeQuery = true)\nvoid done();\n}",
       {"3:1 database write spring-data java.orm@1 haute [items]"}},
      {"interface R {\n@Query(\"select o from Order o\")\nList<Order> all();\n}", {}},
  };
  expect_cases(cases);
}

TEST(JavaFlows, FilesSqlRepositoriesAndEntityManagers) {
  const Case cases[] = {
      {in_method("Files.readAllLines(Paths.get(\"/etc/app.conf\"));"),
       {"2:1 file read java.nio.file.Files -> /etc/app.conf java.file@1 haute"}},
      {in_method("java.nio.file.Files.writeString(Path.of(\"out.txt\"), s);"),
       {"2:1 file write java.nio.file.Files -> out.txt java.file@1 haute"}},
      {in_method("Files.delete(p);"), {}},
      {in_method("executeQuery(\"select * from orders\");"), {"2:1 database read jdbc java.sql@1 haute [orders]"}},
      {in_method("rs.executeQuery(q);"), {"2:1 database query jdbc java.sql@1 haute"}},
      {in_method("rs.executeQuery();"), {}},
      {in_method("em.createQuery(\"select u from User u\");"), {"2:1 database read jpa java.sql@1 haute [User]"}},
      {in_method("jdbc.query(\"select id from users\", mapper);", "JdbcTemplate jdbc;"),
       {"2:1 database read spring-jdbc java.sql@1 moyenne [users]"}},
      {in_method("rest.execute(\"select 1 from t\", m, x, y);", "RestTemplate rest;"), {}},
      {in_method("template.query(\"select a from b\");"), {"2:1 database read jdbc java.sql@1 moyenne [b]"}},
      // A message or REST template is no SQL template, however its name reads.
      {in_method("kafkaTemplate.query(\"select a from b\");"), {}},
      {in_method("restTemplate.execute(\"select a from b\");"), {}},
      {in_method("jmsTemplate.execute(callback);"), {}},
      {in_method("orderRepository.findById(id);"),
       {"2:1 database read spring-data java.orm@1 moyenne [Order] maven:data-"}},
      {in_method("userRepo.deleteAll();"), {"2:1 database write spring-data java.orm@1 moyenne [User] maven:data-"}},
      {in_method("repository.findAll();"),
       {"2:1 database read spring-data java.orm@1 moyenne [Repository] maven:data-"}},
      {in_method("repo.findAll();", "Repository repo;"), {"2:1 database read spring-data java.orm@1 moyenne maven:data-"}},
      {in_method("store.save(o);", "ItemRepositoryRepo store;"),
       {"2:1 database write spring-data java.orm@1 moyenne [ItemRepository] maven:data-"}},
      {in_method("orderRepository.toString();"), {}},
      {in_method("em.persist(o);"), {"2:1 database write jpa java.orm@1 moyenne"}},
      {in_method("s.get(Order.class, id);", "Session s;"), {"2:1 database read jpa java.orm@1 moyenne"}},
      {"class A { void a(RestTemplate c) {} void b(JdbcTemplate c) {\nc.query(\"select 1 from t\");\n} }",
       {"2:1 database read spring-jdbc java.sql@1 moyenne [t]"}},
  };
  expect_cases(cases);
}

TEST(JavaFlows, HttpMailAndStorage) {
  std::string eight_calls;
  for (int i = 0; i < 8; ++i) eight_calls += ".a()";
  const Case cases[] = {
      {in_method("restTemplate.getForObject(\"HTTPS://Api.Example.com/v1/items?q=1\", String.class);"),
       {"2:1 http call RestTemplate -> HTTPS://Api.Example.com/v1/items?q=1 java.http@1 haute"}},
      {in_method("restTemplate.getForObject(\"https://api.example.com/items/\" + id, Item.class);"),
       {"2:1 http call RestTemplate -> https://api.example.com/items/ java.http@1 haute"}},
      {in_method("restTemplate.getForObject(URL, Item.class);", "static final String URL = \"https://a.example.com\";"),
       {}},
      {in_method("restTemplate.getForObject(\"/items\", Item.class);"), {}},
      {in_method("restTemplate.getForObject(\"https://shop:s3cret@api.example.com/x?token=abc&q=1\", X.class);"),
       {"2:1 http call RestTemplate -> https://api.example.com/x?token=&q=1 java.http@1 haute"}},
      {in_method("webClient.get().uri(\"https://api.example.com/a\").retrieve();"),
       {"2:1 http call WebClient -> https://api.example.com/a java.http@1 moyenne"}},
      {in_method("webClient.get().uri(\"https://api.example.com/a/{id}\", id).retrieve();"), {}},
      {in_method("HttpRequest.newBuilder(URI.create(\"https://api.example.com/x\"));"),
       {"2:1 http call java.net.http -> https://api.example.com/x java.http@1 haute"}},
      {in_method("HttpRequest.newBuilder(new URI(\"https://api.example.com/y\"));"),
       {"2:1 http call java.net.http -> https://api.example.com/y java.http@1 haute"}},
      {in_method("HttpRequest.newBuilder().uri(URI.create(\"https://api.example.com/x\"));"), {}},
      {in_method("Transport.send(msg);"), {"2:1 email send jakarta.mail java.email@1 haute"}},
      {in_method("sender.send(msg);", "JavaMailSender sender;"), {"2:1 email send spring-mail java.email@1 haute"}},
      {in_method("s3.putObject(PutObjectRequest.builder().bucket(\"invoices\").key(k).build(), body);"),
       {"2:1 storage write aws-sdk -> invoices java.storage@1 moyenne"}},
      {in_method("s3.getObject(\"reports\", key);"), {"2:1 storage read aws-sdk -> reports java.storage@1 moyenne"}},
      {in_method("s3.getObject(GetObjectRequest.builder().bucket(\"b\")" + eight_calls + ");"),
       {"2:1 storage read aws-sdk java.storage@1 moyenne"}},
  };
  expect_cases(cases);
}

TEST(JavaFlows, MessageTemplatesAndConsumers) {
  const std::string kafka = "import org.apache.kafka.clients.consumer.KafkaConsumer;\n";
  const Case cases[] = {
      {in_method("kafka.send(TOPIC, o);", "static final String TOPIC = \"orders\"; KafkaTemplate<String, Order> kafka;"),
       {"2:1 broker publish spring-kafka -> orders java.broker@1 haute"}},
      {in_method("kafkaTemplate.send(\"${app.topic}\", o);"), {"2:1 broker publish spring-kafka java.broker@1 haute"}},
      {in_method("kafkaTemplate.sendDefault(o);"), {"2:1 broker publish spring-kafka java.broker@1 haute"}},
      {in_method("rabbitTemplate.convertAndSend(\"\", \"orders.q\", msg);"),
       {"2:1 broker publish spring-amqp -> orders.q java.broker@1 haute"}},
      {in_method("amqp.convertAndSend(\"billing\", msg);", "AmqpTemplate amqp;"),
       {"2:1 broker publish spring-amqp -> billing java.broker@1 haute"}},
      {in_method("jmsTemplate.send(creator);"), {}},
      {in_method("jmsTemplate.convertAndSend(\"queue.a\", msg);"),
       {"2:1 broker publish spring-jms -> queue.a java.broker@1 haute"}},
      {in_method("streamBridge.send(\"audit-out-0\", e);"),
       {"2:1 broker publish spring-cloud-stream -> audit-out-0 java.broker@1 haute"}},
      {in_method("sqsTemplate.send(\"jobs\", m);"), {"2:1 broker publish spring-cloud-aws -> jobs java.broker@1 haute"}},
      {in_method("sqsTemplate.send(m);"), {}},
      {in_method("consumer.subscribe(List.of(\"a\", \"b\"));", "", kafka),
       {"3:1 broker consume kafka-clients -> a,b java.broker@1 moyenne"}},
      {in_method("consumer.subscribe(Collections.singletonList(T));", "static final String T = \"c\";", kafka),
       {"3:1 broker consume kafka-clients -> c java.broker@1 moyenne"}},
      {in_method("consumer.subscribe(topics);", "", kafka), {"3:1 broker consume kafka-clients java.broker@1 moyenne"}},
      {in_method("consumer.subscribe(List.of(\"a\", \"b\"));"), {}},
  };
  expect_cases(cases);
}

TEST(JavaFlows, LiteralsAndTextBlocks) {
  const Case cases[] = {
      {in_method("Files.readString(Path.of(\"a\\tb\"));"), {"2:1 file read java.nio.file.Files -> a\\tb java.file@1 haute"}},
      {in_method("Files.readString(Path.of((\"p.txt\")));"), {"2:1 file read java.nio.file.Files -> p.txt java.file@1 haute"}},
      {in_method("jdbc.update(\"\"\"\n    delete from carts\n    \"\"\");", "JdbcTemplate jdbc;"),
       {"2:1 database write spring-jdbc java.sql@1 moyenne [carts]"}},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace tiravelon::flows
