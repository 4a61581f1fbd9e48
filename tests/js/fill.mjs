// Fills text fields of a PDF file as a user of pdf.js's viewer does and saves
// the file with pdf.js (saveDocument), which draws each new value's
// appearance with the font the field's default appearance names. A field is
// named by the last part of its full name, without its index ("f1" stands for
// "topmostSubform[0].Page1[0].f1[0]"). Exit code 2 when the file cannot be
// read, a field is missing or the file cannot be saved.
// Usage: node fill.mjs file.pdf saved.pdf name=value...
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";

const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");
const require = createRequire(import.meta.url);
const standardFonts = join(dirname(require.resolve("pdfjs-dist/package.json")), "standard_fonts") + "/";

const shortName = (name) => name.split(".").pop().replace(/\[\d+\]$/, "");

try {
  const data = new Uint8Array(readFileSync(process.argv[2]));
  const document = await pdfjs.getDocument({
    data,
    verbosity: pdfjs.VerbosityLevel.ERRORS,
    isEvalSupported: false,
    standardFontDataUrl: standardFonts,
  }).promise;
  const fields = (await document.getFieldObjects()) || {};
  for (const pair of process.argv.slice(4)) {
    const at = pair.indexOf("=");
    const name = pair.slice(0, at);
    const value = pair.slice(at + 1);
    const found = Object.entries(fields).find(([full]) => shortName(full) === name);
    if (!found) {
      throw new Error(`no field ${name} among ${Object.keys(fields).join(", ")}`);
    }
    for (const widget of found[1]) {
      if (widget.id) {
        document.annotationStorage.setValue(widget.id, { value });
      }
    }
  }
  writeFileSync(process.argv[3], await document.saveDocument());
  await document.destroy();
} catch (error) {
  process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
  process.exit(2);
}
