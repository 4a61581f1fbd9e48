// Prints what pdf.js reads of a PDF file's text layer, as JSON on standard
// output: {"pages": [per page, the strings of getTextContent's items in
// order]}. Exit code 2 when the file cannot be read.
// Usage: node text.mjs file.pdf
import { readFileSync } from "node:fs";

const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");

try {
  const data = new Uint8Array(readFileSync(process.argv[2]));
  const document = await pdfjs.getDocument({
    data,
    verbosity: pdfjs.VerbosityLevel.ERRORS,
    isEvalSupported: false,
  }).promise;
  const pages = [];
  for (let i = 1; i <= document.numPages; ++i) {
    const page = await document.getPage(i);
    const content = await page.getTextContent();
    pages.push(content.items.map((item) => item.str));
  }
  await document.destroy();
  process.stdout.write(JSON.stringify({ pages }));
} catch (error) {
  process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
  process.exit(2);
}
