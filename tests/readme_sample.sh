#!/usr/bin/env bash
# Runs the README's commands on a copy of the sample folder and checks the facts that the README
# quotes from their output. Each row of the table is a command, as the README writes it with
# `tiravelon` in place of `scripts/run`, then " => ", then a fragment of its output (standard
# output and standard error together, every run of white space read as one space, with a last
# line "exit=N"). A fragment made of pieces joined by " … " holds when the pieces come in that
# order. Usage: tests/readme_sample.sh TIRAVELON [SOURCE_DIR]
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp -R "$root/examples/shop" "$work/examples/shop"
rm -rf "$work/examples/shop/.tiravelon"
cp "$root/examples/shop.claims.json" "$work/examples/"
cd "$work"

tiravelon() { "$program" "$@"; }
export TIRAVELON_LANG=fr
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"readme","version":"1"}}}'
find='{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"chercher","arguments":{"texte":"orders"}}}'
impact='{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"impact","arguments":{"cible":"postgres"}}}'
mcp="printf '%s\n' '$init' '$find' '$impact' 'not json' | tiravelon mcp examples/shop"

# Runs a command in a Git checkout that holds the sample as a clone of this repository does.
in_checkout() {
  local clone="$work/clone"
  if [ ! -d "$clone" ]; then
    mkdir -p "$clone/examples"
    cp -R "$root/examples/shop" "$clone/examples/shop"
    rm -rf "$clone/examples/shop/.tiravelon"
    git -C "$clone" init -q
    git -C "$clone" add -A
    git -C "$clone" -c user.name=readme -c user.email=readme@example.invalid -c commit.gpgsign=false commit -qm sample
  fi
  (cd "$clone" && "$@")
}

# Starts the server on the sample, stops it once it serves, and prints what it wrote on standard
# error. (A background job of a script ignores Ctrl C, so it is stopped by SIGTERM.) The program is
# started directly, not through the shell function, so that the pid is the server's own and the
# signal reaches it rather than a subshell that would leave it running.
serve_notes() {
  local notes="$work/serve.err"
  "$program" serve --no-open --port 0 examples/shop >/dev/null 2>"$notes" &
  local pid=$!
  for _ in $(seq 600); do
    grep -q 'carte servie' "$notes" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  cat "$notes"
}

# Scans a small folder written here: two compose services of Node.js, one of which names the
# other in its environment and calls a route of a third.
declared_services() {
  local d="$work/declared"
  mkdir -p "$d/front/src" "$d/orders" "$d/cachesvc"
  printf 'services:\n  front:\n    build: ./front\n    environment:\n      CACHE: cachesvc:6379\n  orders:\n    build: ./orders\n  cachesvc:\n    build: ./cachesvc\n' >"$d/docker-compose.yml"
  for u in front orders cachesvc; do
    printf '{"name":"%s","version":"1.0.0","dependencies":{"express":"4"}}\n' "$u" >"$d/$u/package.json"
    echo 'FROM node' >"$d/$u/Dockerfile"
  done
  printf 'export function load(id) {\n  return fetch("http://orders/orders/" + id);\n}\n' >"$d/front/src/index.js"
  printf 'const app = require("express")();\napp.get("/orders/:id", (req, res) => res.json({}));\n' >"$d/orders/index.js"
  printf 'const app = require("express")();\napp.get("/get", (req, res) => res.json({}));\n' >"$d/cachesvc/index.js"
  "$program" scan "$d" -o -
}

# Scans a small folder written here: a Spring unit that calls another through a field which a
# setter below the call gives another value.
java_field_set_below() {
  local d="$work/setter"
  mkdir -p "$d/caller/src/main/java/c" "$d/orders/src/main/java/o"
  for u in caller orders; do
    printf '<project><modelVersion>4.0.0</modelVersion><groupId>x</groupId><artifactId>%s</artifactId><version>1</version><dependencies><dependency><groupId>org.springframework.boot</groupId><artifactId>spring-boot-starter-web</artifactId></dependency></dependencies></project>\n' "$u" >"$d/$u/pom.xml"
  done
  printf 'package o;\nimport org.springframework.web.bind.annotation.*;\n@RestController\npublic class Orders {\n  @GetMapping("/orders/{id}")\n  public String get(@PathVariable String id) { return id; }\n}\n' >"$d/orders/src/main/java/o/Orders.java"
  printf 'package c;\nimport org.springframework.web.client.RestTemplate;\npublic class OrdersClient {\n  private final RestTemplate rest = new RestTemplate();\n  private String base = "http://orders";\n  public String get(String id) { return rest.getForObject(base + "/orders/" + id, String.class); }\n  public void setBase(String base) { this.base = base; }\n}\n' >"$d/caller/src/main/java/c/OrdersClient.java"
  "$program" scan "$d" -o -
}

table=$(cat <<EOF
tiravelon scan examples/shop && test -s examples/shop/.tiravelon/graph.json => tiravelon: 1 repo(s), … → examples/shop/.tiravelon/graph.json … exit=0
tiravelon scan examples/shop -o - => "provenance": "extrait", "evidence": [
tiravelon scan examples/shop -o - => "provenance": "resolu", "rule": "http.route-match@1", "confidence": "
tiravelon scan examples/shop -o - => "source": "unit:shop:web", "target": "unit:shop:gateway", "provenance": "resolu", "rule": "dev-server.proxy@1", "confidence": "moyenne"
tiravelon --help => insights … brief … verify … impact … front … path … diff … report … serve … mcp … bench
tiravelon insights examples/shop => # shop : vue d'ensemble … 1 repo, … unités, … points d'entrée, … bases de données.
tiravelon insights examples/shop => ## Par où commencer … **AppHost** — Vue d'ensemble … ## Zones à risque
tiravelon insights examples/shop => **shop-web** — Porte d'entrée … ## Zones à risque
tiravelon insights examples/shop => **shop-worker** — Porte d'entrée … ## Zones à risque
tiravelon insights examples/shop => **BillingCore** — Cœur partagé · Bibliothèque partagée - 2 unités en dépendent. — \`shop/billing/Billing.csproj:13\`, \`shop/notifications/OrderPaidHandler.cs:6\`
tiravelon insights examples/shop => **api** — Service central … ## Zones à risque
tiravelon insights examples/shop => ## Ce que la carte ne voit pas … - **shop** : … reliés
tiravelon insights examples/shop => **[haute] net8.0 hors support … **[haute] Base postgres partagée par 2 unités** … **[moyenne] … **[basse] … 1 adresse de service figée sur localhost** … Notifications → http://localhost: … 1 fichier que rien ne cite, dans 1 unité** … Billing : billing/ClientApp/receipt.js — \`shop/billing/ClientApp/receipt.js:1\` … await dans une boucle
tiravelon insights examples/shop => ### AppHost — … - Billing — \`shop/apphost/ … - Notifications — \`shop/apphost/ … ### Backoffice
tiravelon insights examples/shop => ### api — … - Appelée par : 2 - shop-web — … - shop-worker — … ### AppHost
tiravelon insights examples/shop => ### api — … - Paquets externes : 3 — \`shop/api/go.mod:6\` … ### AppHost
tiravelon insights examples/shop --json => "unit": "unit:shop:billing-core", … "tested": true … "name": "BillingCore.Tests"
tiravelon insights examples/shop --unit billing => ### Billing — … exit=0
tiravelon path web postgres --possible --path examples/shop => **shop-web** appelle api — \`shop/docker-compose.yml: … **api** utilise postgres — \`shop/deploy/k8s/api.yaml:
tiravelon path Billing Notifications --path examples/shop => [publie] **Billing** publie OrderPaid — \`shop/billing/ … [consomme] **OrderPaid** consommé par Notifications — \`shop/notifications/
tiravelon impact api --path examples/shop => 2 unité(s) touchée(s) … **shop-web** appelle api … **shop-worker** appelle
tiravelon report examples/shop -o audit.md && cat audit.md => # shop : vue d'ensemble … ## Fiches … ## Anti-patterns … Généré par
$mcp => tiravelon mcp : cible
$mcp => endpoint **GET /orders** … endpoint **GET /orders/{id}** … endpoint **POST /orders** … endpoint **GET /api/orders** … endpoint **POST /api/orders**
$mcp => **api** utilise postgres … **shop-worker** utilise postgres … (niveau 2) **shop-web** appelle api
$mcp => "code":-32700
in_checkout tiravelon diff HEAD --path examples/shop => # Changements d'architecture : HEAD → arbre de travail … Aucun changement d'architecture … exit=0
tiravelon front --path examples/shop => # shop-web : 3 écrans, 6 appels au serveur … 1 sans écran) … - OrderList \`/\` (web/src/main.tsx:14) : 3 appels dont 0 écriture
tiravelon front --path examples/shop => - Checkout \`/checkout\` (web/src/main.tsx: … 1 appel dont 1 écriture
tiravelon front --path examples/shop => - OrderPage \`/orders/:id\` … 1 appel dont 0 écriture
tiravelon front --path examples/shop --json => "method": "POST", "address": "/api/orders", "owner": "createOrder",
tiravelon front --path examples/shop --json => "file": "web/src/api.ts", … "owner": "loadOrders", … "screens": [], "shared"
tiravelon front --path examples/shop --json => "line": 11, "method": "GET", "address": "/api/orders", "owner": "OrderFeed.latest", … "line": 27, "method": "GET", "address": null, "owner": "ReceiptFeed.latest",
tiravelon brief examples/shop => "schema": "tiravelon/brief@1"
tiravelon brief examples/shop => "vital": [ … "name": "rabbitmq", … "journeys": [
tiravelon brief examples/shop => "vital": [ … "name": "postgres", … "journeys": [
tiravelon brief examples/shop => "vital": [ … "name": "Billing", … "journeys": [
tiravelon brief examples/shop => "vital": [ … "name": "api", … "journeys": [
tiravelon brief examples/shop => "trigger": "appelle GET /api/orders", … "to_name": "shop-gateway", … "trigger": "appelle GET /api/orders/:id", … "to_name": "shop-gateway", … "trigger": "appelle POST /api/orders", … "to_name": "shop-gateway", … "domains": [
tiravelon brief examples/shop => "label": "shop", "units": [ … "unit:shop:web" … "frontends": [],
tiravelon brief examples/shop => "facts": { … "unit:shop:api": { "kind": "unit", "name": "api", "evidence": { "repo": "repo:shop", … "unit:shop:backoffice": { "kind": "unit", "name": "Backoffice" }, … "excerpts": [
tiravelon explain examples/shop => # Carte de shop … ## Liens d'exécution … ## Interfaces exposées … ## Code partagé entre unités … ## Code mort probable … ## Non résolus
tiravelon explain examples/shop => | Unité | Chemin | Langage | Fichiers | Conteneur | | --- | --- | --- | --- | --- | | api | api | go | 7 | oui | … **api** → postgres, rabbitmq, shop-worker - envoie des messages à shop-worker via \`orders.created\` : \`shop/api/internal/orders/events.go:22\` … - \`billing/ClientApp/receipt.js\` … - client-call « http POST /orders/{}/shipped : … » : \`worker/worker/jobs.py:14\`
tiravelon explain examples/shop --unit billing => # Unité Billing (billing)
tiravelon verify examples/shop.claims.json --path examples/shop => "accepted": 4, "rejected": 1, … "id": "web-database", "status": "rejected" … exit=0
TIRAVELON_LANG=en tiravelon insights examples/shop => # shop: overview
TIRAVELON_LANG=en tiravelon scan examples/shop => unité(s) … exit=0
TIRAVELON_LANG=en tiravelon insights nowhere => Error: dossier introuvable … exit=1
TIRAVELON_LANG=en tiravelon insights examples/shop --unit nowhere => Error: unité introuvable : nowhere … exit=1
TIRAVELON_LANG=en tiravelon front --unit nowhere --path examples/shop => Error: aucune unité ne correspond … exit=1
TIRAVELON_LANG=en tiravelon report examples/shop -o missing/r.md => Error: impossible d'écrire missing/r.md … exit=1
TIRAVELON_LANG=en tiravelon impact nowhere --path examples/shop => Error: “nowhere”: no unit, database, interface or file by that name … exit=1
TIRAVELON_LANG=en tiravelon path nowhere web --path examples/shop => Error: “nowhere” not found … exit=1
TIRAVELON_LANG=en in_checkout tiravelon diff v1.0 --path examples/shop => Error: à v1.0: no repo of the target has this revision … exit=1
printf '%s\n' '$init' | TIRAVELON_LANG=en tiravelon mcp examples/shop => tiravelon mcp : cible
TIRAVELON_LANG=en serve_notes => tiravelon: 16 units, 43 dependency links, 37 runtime links … tiravelon: carte servie sur http://127.0.0.1:
declared_services => "detail": "http GET /orders/{} : aucune interface des services déclarés pour cette unité ne correspond" … "path": "front/src/index.js"
java_field_set_below => "source": "file:setter:caller/src/main/java/c/OrdersClient.java", "target": "endpoint:setter:orders:http:GET /orders/{id}", … "rule": "http.route-match@1"
TIRAVELON_LANG=en tiravelon insights --bogus => unexpected argument … Usage: … exit=2
EOF
)

declare -A outputs
failed=0
while IFS= read -r row; do
  command=${row%% => *}
  fragment=${row#* => }
  if [ -z "${outputs[$command]+set}" ]; then
    rc=0
    out=$(eval "$command" 2>&1) || rc=$?
    outputs[$command]=$(printf '%s\nexit=%s\n' "$out" "$rc" | tr -s '[:space:]' ' ')
  fi
  rest=${outputs[$command]}
  pieces=$fragment
  while :; do
    piece=${pieces%% … *}
    if [[ $rest != *"$piece"* ]]; then
      echo "README fact not found: $command" >&2
      echo "  expected: $fragment" >&2
      echo "  missing:  $piece" >&2
      failed=1
      break
    fi
    rest=${rest#*"$piece"}
    [[ $pieces == *" … "* ]] || break
    pieces=${pieces#* … }
  done
done <<<"$table"
exit "$failed"
