// Renders a PDF file's XFA form as pdf.js's viewer does with XFA on and prints
// its check boxes as JSON on standard output: {"pureXfa": whether pdf.js
// renders the XFA form, "checkBoxes": [each box's field "name", "checked",
// "on" and "off" values]}. With a second file and names, ticks those boxes as
// a click does (the box's on value) and saves the file with pdf.js. Exit code
// 2 when the file cannot be read or saved, or a named box is missing.
// Usage: node xfa.mjs file.pdf [saved.pdf name...]
import { readFileSync, writeFileSync } from "node:fs";

const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");

// The check box inputs below node, each with the name of the nearest element
// above it that names its XFA node (the field).
function checkBoxes(node, found, name = null) {
  const attributes = (node && node.attributes) || {};
  const named = attributes.xfaName || name;
  if (node && node.name === "input" && attributes.type === "checkbox") {
    found.push({ ...attributes, name: named });
  }
  for (const child of (node && node.children) || []) {
    checkBoxes(child, found, named);
  }
  return found;
}

try {
  const data = new Uint8Array(readFileSync(process.argv[2]));
  const document = await pdfjs.getDocument({
    data,
    verbosity: pdfjs.VerbosityLevel.ERRORS,
    isEvalSupported: false,
    enableXfa: true,
  }).promise;
  const inputs = [];
  for (const page of (document.allXfaHtml && document.allXfaHtml.children) || []) {
    checkBoxes(page, inputs);
  }
  const result = {
    pureXfa: document.isPureXfa,
    checkBoxes: inputs.map((a) => ({ name: a.name, checked: Boolean(a.checked), on: a.xfaOn, off: a.xfaOff })),
  };
  if (process.argv.length > 3) {
    for (const name of process.argv.slice(4)) {
      const box = inputs.find((a) => a.name === name);
      if (!box) {
        throw new Error(`no check box ${name}`);
      }
      document.annotationStorage.setValue(box.dataId, { value: box.xfaOn });
    }
    writeFileSync(process.argv[3], await document.saveDocument());
  }
  await document.destroy();
  process.stdout.write(JSON.stringify(result));
} catch (error) {
  process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
  process.exit(2);
}
