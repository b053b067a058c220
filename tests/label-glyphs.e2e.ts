// Every symbol in the labels of the page is drawn from a font that has it, never as the
// empty box of a missing glyph.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest } from "./support/browser";

let page: Page;
openPagePerTest((p) => {
  page = p;
});

/** A code point that no font has: it always shows the missing-glyph box. */
const MISSING = "\u0378";

describe("label glyphs", () => {
  it("the Undo button shows its ⎌, unlike the box of a missing glyph or no symbol at all", async () => {
    const undo = (await page.getByRole("button", { name: "Undo ⎌", exact: true }).elementHandle())!;
    await page.evaluate(() => document.fonts.ready);
    const shot = async (label: string) => {
      await undo.evaluate((button, label) => (button.textContent = label), label);
      return (await undo.screenshot()).toString("base64");
    };
    const [real, missing, none] = [await shot("Undo ⎌"), await shot(`Undo ${MISSING}`), await shot("Undo ")];
    expect(missing).not.toBe(none); // the comparison can see a box
    expect(real).not.toBe(missing);
    expect(real).not.toBe(none);
  });

  it("every symbol in the panels' labels is drawn differently from the missing-glyph box", async () => {
    await page.evaluate(() => document.fonts.ready);
    const boxed = await page.evaluate((missing) => {
      const labels = [...document.querySelectorAll<HTMLElement>("aside button, aside h2, aside h3, aside .caption")];
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 64;
      const ctx = canvas.getContext("2d", { willReadFrequently: true })!;
      const drawn = (text: string, font: string) => {
        ctx.clearRect(0, 0, 64, 64);
        ctx.font = font;
        ctx.fillStyle = "#000";
        ctx.fillText(text, 8, 40);
        return Array.from(ctx.getImageData(0, 0, 64, 64).data).join();
      };
      const found: string[] = [];
      let symbols = 0;
      for (const label of labels) {
        const style = getComputedStyle(label);
        const font = `${style.fontStyle} ${style.fontWeight} 32px ${style.fontFamily}`;
        // Symbols: every code point beyond Latin text, less the joiners and presentation selectors.
        for (const ch of new Set(Array.from(label.textContent ?? "").filter((c) => c.codePointAt(0)! >= 0x2000))) {
          if (/[\u200d\ufe0e\ufe0f]/.test(ch)) continue;
          symbols++;
          if (drawn(ch, font) === drawn(missing, font)) found.push(`${ch} in "${label.textContent}"`);
        }
      }
      return { found, symbols };
    }, MISSING);
    expect(boxed.symbols).toBeGreaterThan(10);
    expect(boxed.found).toEqual([]);
  });
});
