#!/usr/bin/env python3
"""scale_mono.py N DIR: writes into DIR (emptied first) an npm monorepo of N connected packages
and a shared `core`, as one git repository of two commits, for bench/scale.sh.

Package I depends on `core` and on up to three earlier packages, requires them, calls one other
package over HTTP (`fetch("http://pkgK/api/x")`) and serves `app.get("/api/x")`; the
docker-compose.yml declares every package as a service whose environment names two others. The
second commit adds a route to three packages and drops one of their dependencies, so that
`diff HEAD~1` has something to compare. The choices are drawn from a generator seeded by N: the
same N always gives the same tree."""
import json
import os
import random
import shutil
import subprocess
import sys


def main():
    count, root = int(sys.argv[1]), sys.argv[2]
    draw = random.Random(count * 7)
    shutil.rmtree(root, ignore_errors=True)

    def write(rel, text):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def write_json(rel, value):
        write(rel, json.dumps(value, indent=2) + "\n")

    def package(i, deps, callee, more_routes=False):
        name = f"pkg{i}"
        dependencies = {"core": "workspace:*", "express": "^4.19.2"}
        dependencies.update({d: "workspace:*" for d in deps})
        write_json(f"packages/{name}/package.json",
                   {"name": name, "version": "1.0.0", "main": "index.js",
                    "scripts": {"start": "node index.js"}, "dependencies": dependencies})
        requires = "".join(f'const {d} = require("{d}");\n' for d in deps)
        sum_of = " + ".join([f"{d}.value()" for d in deps] or ["0"])
        second = 'app.get("/api/y", (req, res) => res.json({ y: 1 }));\n' if more_routes else ""
        write(f"packages/{name}/index.js",
              'const express = require("express");\nconst core = require("core");\n' + requires +
              "const app = express();\n\n"
              'app.get("/api/x", async (req, res) => {\n'
              f'  const r = await fetch("http://{callee}/api/x");\n'
              f"  res.json({{ v: core.base() + {sum_of}, up: await r.json() }});\n}});\n" + second +
              f"\nmodule.exports = {{ value: () => {i} }};\napp.listen(3000);\n")

    write_json("package.json", {"name": "mono", "private": True, "workspaces": ["packages/*"]})
    write_json("packages/core/package.json", {"name": "core", "version": "1.0.0", "main": "index.js"})
    write("packages/core/index.js", "module.exports = { base: () => 1 };\n")

    plan = []
    for i in range(count):
        deps = draw.sample([f"pkg{k}" for k in range(i)], min(3, i))
        callee = f"pkg{draw.randrange(i)}" if i else f"pkg{count - 1}"
        env = draw.sample([f"pkg{k}" for k in range(count) if k != i], 2)
        plan.append((deps, callee, env))
        package(i, deps, callee)

    compose = ["services:"]
    for i, (_, _, env) in enumerate(plan):
        compose += [f"  pkg{i}:", f"    build: ./packages/pkg{i}", "    environment:"]
        compose += [f"      {e.upper()}_URL: http://{e}:3000" for e in env]
    write("docker-compose.yml", "\n".join(compose) + "\n")

    def git(*args):
        subprocess.run(["git", *args], cwd=root, check=True, capture_output=True)

    git("init", "-q")
    git("config", "user.email", "bench@localhost")
    git("config", "user.name", "bench")
    git("add", "-A")
    git("commit", "-qm", "first")
    for i in sorted({1, count // 2, count - 1}):
        deps, callee, _ = plan[i]
        package(i, deps[:-1], callee, more_routes=True)
    git("commit", "-qam", "second")


if __name__ == "__main__":
    main()
