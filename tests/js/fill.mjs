// Fills text fields of a PDF file as a user of pdf.js's viewer does and saves
// the file with pdf.js (saveDocument), which draws each new value's
// appearance with the font the field's default appearance names. A field is
// named by the last part of its full name, without its index ("f1" stands for
// "topmostSubform[0].Page1[0].f1[0]"). With --draw, page 1 of the saved file
// is then drawn as render.mjs draws it, in the same run. Exit code 2 when the
// file cannot be read, a field is missing or the file cannot be saved or
// drawn.
// Usage: node fill.mjs file.pdf saved.pdf [--draw dpi picture.png] name=value...
import { readFileSync, writeFileSync } from "node:fs";
import { pdfjs, runFromCommandLine, standardFonts } from "./pdfjs.mjs";
import { draw } from "./render.mjs";

const shortName = (name) => name.split(".").pop().replace(/\[\d+\]$/, "");

export async function run(args) {
  let pairs = args.slice(2);
  let drawing = null;
  if (pairs[0] === "--draw") {
    drawing = { dpi: Number(pairs[1]), picture: pairs[2] };
    pairs = pairs.slice(3);
  }
  const data = new Uint8Array(readFileSync(args[0]));
  const document = await pdfjs.getDocument({
    data,
    verbosity: pdfjs.VerbosityLevel.ERRORS,
    isEvalSupported: false,
    standardFontDataUrl: standardFonts,
  }).promise;
  const fields = (await document.getFieldObjects()) || {};
  for (const pair of pairs) {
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
  const saved = await document.saveDocument();
  writeFileSync(args[1], saved);
  await document.destroy();
  if (drawing) {
    // The saved file as a reader opens it, from its own bytes.
    await draw(new Uint8Array(readFileSync(args[1])), drawing.dpi, drawing.picture);
  }
  return "";
}

await runFromCommandLine(import.meta, run);
