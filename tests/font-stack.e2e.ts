// The body's font stack is cut down to the families the machine has before the page lays
// out; text must look exactly as it does with the style sheet's own, longer stack.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest } from "./support/browser";

let page: Page;
openPagePerTest((p) => {
  page = p;
});

/** The font-family the page's style sheet gives the body, before anything settles it. */
async function styleSheetStack(): Promise<string> {
  return page.evaluate(() => {
    for (const sheet of document.styleSheets) {
      if (sheet.href && new URL(sheet.href).origin !== location.origin) continue; // not the page's, and unreadable
      for (const rule of sheet.cssRules) {
        if (rule instanceof CSSStyleRule && rule.selectorText === "body" && rule.style.fontFamily) {
          return rule.style.fontFamily;
        }
      }
    }
    throw new Error("no font-family for body in the page's style sheets");
  });
}

describe("body font stack", () => {
  it("keeps the page's own face first and drops families this machine lacks", async () => {
    const original = await styleSheetStack();
    const settled = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
    expect(original).toContain("Segoe UI");
    expect(settled).not.toContain("Segoe UI"); // a Windows face, never on a Linux machine
    expect(settled.startsWith('"Tindrel Undo Glyph"')).toBe(true);
    expect(settled.endsWith("sans-serif")).toBe(true);
  });

  it("draws text exactly as the style sheet's own stack does", async () => {
    const original = await styleSheetStack();
    await page.evaluate(() => document.fonts.ready);
    const shot = async (stack: string) => {
      const sample = page.locator("#font-sample");
      await page.evaluate((stack) => {
        let sample = document.getElementById("font-sample");
        if (!sample) {
          sample = document.createElement("div");
          sample.id = "font-sample";
          sample.style.cssText = "position:fixed;left:0;top:0;z-index:9999;background:#fff;color:#000;padding:4px";
          sample.innerHTML =
            "<p style='font-size:13px'>Tip: Curve tool = three clicks (start → control → end) 0123456789</p>" +
            "<p style='font-size:20px;font-weight:700'>Undo ⎌ Redo ↻ Width × Height · Grid</p>" +
            "<p style='font-size:11px;font-style:italic'>The quick brown fox jumps over the lazy dog</p>";
          document.body.appendChild(sample);
        }
        sample.style.fontFamily = stack;
      }, stack);
      return (await sample.screenshot()).toString("base64");
    };
    const settled = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
    const [withOriginal, withSettled, withSerif] = [await shot(original), await shot(settled), await shot("serif")];
    expect(withSerif).not.toBe(withOriginal); // the comparison can see another face
    expect(withSettled).toBe(withOriginal);
  });
});

describe("stack kept from an earlier start", () => {
  // Every font-family the page gives the body, in order, from before its own scripts run.
  const recordBodyStacks = `
    window.__bodyStacks = [];
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.target === document.body) window.__bodyStacks.push(document.body.style.fontFamily);
      }
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ["style"] });`;

  const kept = () => page.evaluate(() => JSON.parse(localStorage.getItem("tindrel-font-stack") ?? "null"));

  it("is what the first start settled on", async () => {
    const original = await styleSheetStack();
    const settled = await page.evaluate(() => document.body.style.fontFamily);
    expect(await kept()).toEqual({ from: original, settled });
  });

  it("is used at once on the next start, then checked against the fonts and put right", async () => {
    const original = await styleSheetStack();
    const settled = await page.evaluate(() => document.body.style.fontFamily);
    const stale = `"Tindrel Undo Glyph", serif`;
    await page.evaluate(
      ([from, stack]) => localStorage.setItem("tindrel-font-stack", JSON.stringify({ from, settled: stack })),
      [original, stale],
    );
    await page.addInitScript(recordBodyStacks);
    await page.reload();
    await page.waitForFunction((expected) => document.body.style.fontFamily === expected, settled, { timeout: 10_000 });
    const stacks = await page.evaluate(() => (window as unknown as { __bodyStacks: string[] }).__bodyStacks);
    expect(stacks).toEqual([stale, settled]);
    expect(await kept()).toEqual({ from: original, settled });
  });
});
