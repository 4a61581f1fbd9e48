// Runs the scripts of this folder for a whole test program in one node
// process, so that node and pdf.js start once rather than for every file.
// Reads one request a line on standard input, a JSON array: the script's name
// without ".mjs" ("fields", "fill", "render", "text") and then its command-
// line arguments. Answers each with one line on standard output, a JSON
// object: {"exitCode": 0 or 2 as the script's own run would end, "output":
// what it would print, "errors": its error's stack}. Ends at the end of its
// input.
// Usage: node server.mjs
import { createInterface } from "node:readline";

// Standard output carries only the answers: what pdf.js or a script would
// print goes to standard error.
const answer = process.stdout.write.bind(process.stdout);
console.log = (...items) => process.stderr.write(items.join(" ") + "\n");
console.info = console.log;
console.warn = console.log;

const scripts = {
  fields: () => import("./fields.mjs"),
  fill: () => import("./fill.mjs"),
  render: () => import("./render.mjs"),
  text: () => import("./text.mjs"),
};

for await (const line of createInterface({ input: process.stdin, crlfDelay: Infinity })) {
  if (line.trim() === "") {
    continue;
  }
  let reply;
  try {
    const [name, ...args] = JSON.parse(line);
    if (!Object.hasOwn(scripts, name)) {
      throw new Error(`no script ${name}`);
    }
    const output = await (await scripts[name]()).run(args);
    reply = { exitCode: 0, output, errors: "" };
  } catch (error) {
    reply = { exitCode: 2, output: "", errors: String(error && error.stack ? error.stack : error) };
  }
  answer(JSON.stringify(reply) + "\n");
}
