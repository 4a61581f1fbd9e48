// Prints what pdf.js reads of a PDF file's interactive form, as JSON on
// standard output: {"fields": getFieldObjects(), "annotations": [per page,
// each widget's fieldName, fieldType, rect and defaultAppearanceData],
// "xfaPresent": whether the file carries XFA, "warnings": [every warning
// pdf.js logged]}. Exit code 2 when the file cannot be read.
// Usage: node fields.mjs file.pdf [--xfa]   (--xfa: pdf.js with enableXfa)
import { readFileSync } from "node:fs";
import { pdfjs, runFromCommandLine } from "./pdfjs.mjs";

export async function run(args) {
  const warnings = [];
  const log = console.log;
  console.log = (...items) => {
    const text = items.join(" ");
    // Without the optional canvas pdf.js says it cannot draw, which tells
    // nothing of the file.
    if (text.startsWith("Warning: Cannot polyfill")) {
      return;
    }
    if (text.startsWith("Warning:")) {
      warnings.push(text);
    } else {
      log(...items);
    }
  };
  try {
    const data = new Uint8Array(readFileSync(args[0]));
    const enableXfa = args.slice(1).includes("--xfa");
    const document = await pdfjs.getDocument({
      data,
      verbosity: pdfjs.VerbosityLevel.WARNINGS,
      isEvalSupported: false,
      enableXfa,
    }).promise;
    const metadata = await document.getMetadata();
    const xfaPresent = Boolean(metadata.info && metadata.info.IsXFAPresent);
    const fields = (await document.getFieldObjects()) || {};
    const annotations = [];
    for (let i = 1; i <= document.numPages; ++i) {
      const page = await document.getPage(i);
      const widgets = (await page.getAnnotations()).filter((a) => a.subtype === "Widget");
      annotations.push(
        widgets.map((a) => ({
          fieldName: a.fieldName,
          fieldType: a.fieldType,
          rect: a.rect,
          defaultAppearanceData: a.defaultAppearanceData,
        }))
      );
    }
    await document.destroy();
    return JSON.stringify({ fields, annotations, xfaPresent, warnings });
  } finally {
    console.log = log;
  }
}

await runFromCommandLine(import.meta, run);
