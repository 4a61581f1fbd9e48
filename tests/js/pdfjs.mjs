// What the scripts of this folder share: pdf.js under node, its standard
// fonts, and how a script runs from the command line or inside the server
// (server.mjs), which keeps one node process and one pdf.js for a whole test
// program.
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";
import { DOMMatrix, ImageData, Path2D } from "@napi-rs/canvas";

// What pdf.js takes from a browser's window, there before pdf.js loads, so
// that one pdf.js both reads and draws.
globalThis.DOMMatrix ??= DOMMatrix;
globalThis.ImageData ??= ImageData;
globalThis.Path2D ??= Path2D;

export const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");

const require = createRequire(import.meta.url);
export const standardFonts = join(dirname(require.resolve("pdfjs-dist/package.json")), "standard_fonts") + "/";

// A script's command-line run: run(arguments) gives what goes to standard
// output; a failure prints its stack and ends with exit code 2.
export async function runFromCommandLine(meta, run) {
  if (!process.argv[1] || meta.url !== pathToFileURL(process.argv[1]).href) {
    return;
  }
  try {
    process.stdout.write(await run(process.argv.slice(2)));
  } catch (error) {
    process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
    process.exit(2);
  }
}
