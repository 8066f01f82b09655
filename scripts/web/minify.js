// Minifies the linked app's glue (lirik.js), read on stdin, to stdout, with Debian's terser
// (node-terser). Local names are shortened and dead code dropped; the top-level names and every
// property stay as they are, as the page's scripts and the glue meet through `Module`'s
// properties and the glue's globals.
// Usage: node minify.js < lirik.js > lirik.min.js
"use strict";
const { minify } = require("terser");

let source = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => (source += chunk));
process.stdin.on("end", async () => {
  try {
    const out = await minify(source, {
      compress: { toplevel: false },
      mangle: { toplevel: false, properties: false },
      format: { comments: false },
    });
    process.stdout.write(out.code);
  } catch (e) {
    process.stderr.write(`minify.js: ${e.message}${e.line ? ` at line ${e.line}` : ""}\n`);
    process.exit(1);
  }
});
