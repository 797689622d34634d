// Python decorator routes (Flask, FastAPI) and gRPC servicer registrations.
#include <gtest/gtest.h>

#include "discover/endpoints/families.hpp"
#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

std::vector<std::string> routes(std::string_view text, const ProtoMap& protos = {}) {
  return shown_routes(python_routes, Family::python, text, protos);
}

TEST(PythonRoutes, FlaskRoutesTakeTheirMethodsFromTheDecoratorLine) {
  const std::string text =
      "from flask import Flask\n"
      "app = Flask(__name__)\n"
      "@app.route('/login', methods=['GET', 'POST'])\n"
      "def login(): ...\n"
      "@app.route(\"/home\")\n"
      "@app.route('/lower', methods=['get'])\n"
      "@bp.route('/split', methods=[\n    'POST'])\n"
      "# @app.route('/commented')\n";
  EXPECT_EQ(routes(text), (std::vector<std::string>{
                              http("GET /login", text, "/login"),
                              http("POST /login", text, "/login"),
                              http("GET /home", text, "/home"),
                              http("GET /lower", text, "/lower"),
                              http("GET /split", text, "/split"),
                          }));
}

TEST(PythonRoutes, FastApiVerbDecoratorsKeepThePathAsWritten) {
  const std::string text =
      "from fastapi import APIRouter, FastAPI\n"
      "app = FastAPI()\n"
      "router = APIRouter()\n"
      "@app.get(\"/users/{user_id}\")\n"
      "async def user(user_id: int): ...\n"
      "@router.post(f\"/items\")\n"
      "@router.api_route('/any')\n"
      "@app.delete('relative')\n"
      "@app.put(B'/bytes')\n";
  EXPECT_EQ(routes(text), (std::vector<std::string>{
                              http("GET /users/{user_id}", text, "/users"),
                              http("POST /items", text, "/items"),
                              http("* /any", text, "/any"),
                          }));
}

TEST(PythonRoutes, ServicerRegistrationsExpandIntoTheServiceRpcs) {
  const ProtoMap protos = proto_map("package shop;\nservice Greeter { rpc Hello (A) returns (B); }\n");
  const std::string text = "greeter_pb2_grpc.add_GreeterServicer_to_server(Greeter(), server)\n";
  EXPECT_EQ(routes(text, protos), (std::vector<std::string>{
                                      fmt::format("shop.Greeter/Hello|grpc|0|{}|grpc.service-implementation@1",
                                                  text.find("Greeter")),
                                  }));
}

}  // namespace
}  // namespace tiravelon::endpoints
