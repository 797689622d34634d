// End-to-end test of `tiravelon mcp` with the official Model Context Protocol client as its peer:
// starts the server on a fixture through the stdio transport, initialises, lists the tools and
// their input schemas, and calls each tool with valid and invalid arguments, plus two requests the
// server must refuse. Exits non-zero on the first mismatch.
//
// Usage: node client.mjs TIRAVELON_EXECUTABLE FIXTURE_FOLDER
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ListToolsResultSchema, McpError } from "@modelcontextprotocol/sdk/types.js";

const [executable, fixture] = process.argv.slice(2);
if (!executable || !fixture) {
  console.error("usage: node client.mjs TIRAVELON_EXECUTABLE FIXTURE_FOLDER");
  process.exit(2);
}

const transport = new StdioClientTransport({
  command: executable,
  args: ["mcp", fixture],
  env: { ...process.env, TIRAVELON_LANG: "fr" },
  stderr: "pipe",
});
let banner = "";
transport.stderr?.on("data", (chunk) => (banner += chunk));
const client = new Client({ name: "tiravelon-e2e", version: "1.0.0" });

/// The one text of a tool result, after checking the result's shape and error flag.
function textOf(result, isError, what) {
  assert.equal(result.isError, isError, `${what}: isError`);
  assert.equal(result.content.length, 1, `${what}: one content item`);
  assert.equal(result.content[0].type, "text", `${what}: text content`);
  return result.content[0].text;
}

async function call(name, args, isError, what) {
  return textOf(await client.callTool({ name, arguments: args }), isError, what);
}

async function refused(request, code, what) {
  try {
    await client.request(request, ListToolsResultSchema);
  } catch (e) {
    assert.ok(e instanceof McpError, `${what}: a protocol error, got ${e}`);
    assert.equal(e.code, code, `${what}: code`);
    return e;
  }
  assert.fail(`${what}: the server answered instead of refusing`);
}

try {
  await client.connect(transport);
  assert.deepEqual(client.getServerVersion(), { name: "tiravelon", version: "0.1.0" });
  assert.match(client.getInstructions() ?? "", /^Tiravelon lit le code de la cible/);
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  await client.ping();

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), ["comprendre", "carte", "impact", "chercher"]);
  const schemas = Object.fromEntries(tools.map((t) => [t.name, t.inputSchema]));
  for (const [name, argument, required] of [
    ["comprendre", "unite", false],
    ["carte", "unite", false],
    ["impact", "cible", true],
    ["chercher", "texte", true],
  ]) {
    const schema = schemas[name];
    assert.equal(schema.type, "object", `${name}: schema type`);
    assert.equal(schema.additionalProperties, false, `${name}: closed schema`);
    assert.deepEqual(Object.keys(schema.properties), [argument], `${name}: its one argument`);
    assert.equal(schema.properties[argument].type, "string", `${name}: a text argument`);
    assert.deepEqual(schema.required, required ? [argument] : undefined, `${name}: required`);
  }
  for (const tool of tools) {
    assert.deepEqual(tool.annotations, {
      destructiveHint: false,
      idempotentHint: true,
      openWorldHint: false,
      readOnlyHint: true,
    });
    assert.ok(tool.title && tool.description, `${tool.name}: title and description`);
  }

  // Valid arguments.
  assert.match(await call("comprendre", {}, false, "comprendre"), /^# .* : vue d'ensemble\n/);
  assert.match(await call("comprendre", { unite: "orders.api" }, false, "comprendre unite"), /^### Orders\.Api — /);
  assert.match(await call("carte", {}, false, "carte"), /^# Carte de /);
  assert.match(await call("carte", { unite: "Orders.Api" }, false, "carte unite"), /^# Unité Orders\.Api \(orders-api\)/);
  assert.match(await call("impact", { cible: "EventBus" }, false, "impact"), /EventBus/);
  const found = await call("chercher", { texte: "ORDERS" }, false, "chercher");
  assert.match(found, /^\d+ élément\(s\) contiennent « ORDERS » :\n\n- unit \*\*Orders\.Api\*\* — `unit:dotnet-services:orders-api`\n/);
  assert.equal(await call("chercher", { texte: "zzqqzz" }, false, "chercher none"), "Aucun élément ne contient « zzqqzz ».");

  // Invalid arguments and names: tool errors, never protocol errors.
  assert.equal(
    await call("comprendre", { unite: "nulle-part" }, true, "comprendre unknown"),
    "unité introuvable : nulle-part (l'outil `chercher` donne les noms exacts)",
  );
  assert.equal(await call("carte", { unite: "nulle-part" }, true, "carte unknown"), "aucune unité ne correspond à « nulle-part »");
  assert.equal(await call("impact", {}, true, "impact without cible"), "argument `cible` manquant");
  assert.match(await call("impact", { cible: "nulle-part" }, true, "impact unknown"), /nulle-part/);
  assert.equal(await call("chercher", { texte: "   " }, true, "chercher blank"), "argument `texte` manquant");
  assert.equal(await call("Carte", {}, true, "unknown tool"), "outil inconnu : Carte");

  // Requests the server refuses.
  await refused({ method: "resources/read", params: { uri: "x" } }, -32601, "unknown method");
  const e = await refused(
    { method: "tools/list", params: { _meta: { "io.modelcontextprotocol/protocolVersion": "1999-01-01" } } },
    -32022,
    "unsupported version",
  );
  assert.deepEqual(e.data, { requested: "1999-01-01", supported: ["2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26"] });

  await client.close();
  assert.match(banner, /^tiravelon mcp : cible \//);
  console.log("tiravelon mcp end to end: 1 passed, 0 failed");
} catch (e) {
  console.error(e);
  console.error("server's standard error:\n" + banner);
  await client.close().catch(() => {});
  process.exit(1);
}
