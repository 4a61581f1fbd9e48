// Draws page 1 of a PDF file as pdf.js draws it, on @napi-rs/canvas, into a
// PNG file at a resolution in dots per inch. Exit code 2 when the file cannot
// be read or drawn.
// Usage: node render.mjs file.pdf dpi picture.png
import { readFileSync, writeFileSync } from "node:fs";
import { createCanvas } from "@napi-rs/canvas";
import { pdfjs, runFromCommandLine, standardFonts } from "./pdfjs.mjs";

class CanvasFactory {
  create(width, height) {
    const canvas = createCanvas(width, height);
    return { canvas, context: canvas.getContext("2d") };
  }
  reset(pair, width, height) {
    pair.canvas.width = width;
    pair.canvas.height = height;
  }
  destroy(pair) {
    pair.canvas.width = 0;
    pair.canvas.height = 0;
    pair.canvas = null;
    pair.context = null;
  }
}

// Draws page 1 of the file's bytes into a PNG file.
export async function draw(data, dpi, picture) {
  const document = await pdfjs.getDocument({
    data,
    verbosity: pdfjs.VerbosityLevel.ERRORS,
    isEvalSupported: false,
    CanvasFactory,
    standardFontDataUrl: standardFonts,
  }).promise;
  const page = await document.getPage(1);
  const viewport = page.getViewport({ scale: dpi / 72 });
  const width = Math.round(viewport.width);
  const height = Math.round(viewport.height);
  const canvas = createCanvas(width, height);
  const context = canvas.getContext("2d");
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, width, height);
  await page.render({ canvasContext: context, viewport }).promise;
  writeFileSync(picture, canvas.toBuffer("image/png"));
  await document.destroy();
}

export async function run(args) {
  await draw(new Uint8Array(readFileSync(args[0])), Number(args[1]), args[2]);
  return "";
}

await runFromCommandLine(import.meta, run);
