// Prints what pdf.js reads of a PDF file's text layer, as JSON on standard
// output: {"pages": [per page, the strings of getTextContent's items in
// order], "texts": [per page, the text a reader of the viewer gets: the
// items' strings one after the other, a line feed after each that ends a
// line, as pdf.js's viewer puts a page's text together to find or copy it]}.
// Exit code 2 when the file cannot be read.
// Usage: node text.mjs file.pdf
import { readFileSync } from "node:fs";
import { pdfjs, runFromCommandLine } from "./pdfjs.mjs";

export async function run(args) {
  const data = new Uint8Array(readFileSync(args[0]));
  const document = await pdfjs.getDocument({
    data,
    verbosity: pdfjs.VerbosityLevel.ERRORS,
    isEvalSupported: false,
  }).promise;
  const pages = [];
  const texts = [];
  for (let i = 1; i <= document.numPages; ++i) {
    const page = await document.getPage(i);
    const content = await page.getTextContent();
    pages.push(content.items.map((item) => item.str));
    texts.push(content.items.map((item) => item.str + (item.hasEOL ? "\n" : "")).join(""));
  }
  await document.destroy();
  return JSON.stringify({ pages, texts });
}

await runFromCommandLine(import.meta, run);
