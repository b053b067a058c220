// The page frame in the built page: the HTML head, header and footer, the themes and their
// colour roles, the layout's breakpoints, and the files the build produces.
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { outputPath, startSession, type PageSession } from "./support/browser";

const DIST = fileURLToPath(new URL("../dist", import.meta.url));
const settings = JSON.parse(readFileSync(new URL("../config/settings.json", import.meta.url), "utf8"));

let session: PageSession;

beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function withPage<T>(run: (page: Page) => Promise<T>, size?: { width: number; height: number }): Promise<T> {
  const page = await session.open(size);
  try {
    return await run(page);
  } finally {
    await page.context().close();
  }
}

/** Waits until every running transition has finished. */
const settle = (page: Page) =>
  page.evaluate(async () => {
    await new Promise(requestAnimationFrame);
    // A transition that another one replaces is cancelled rather than finished.
    while (document.getAnimations().some((a) => a.playState === "running")) {
      await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined)));
    }
  });

const themeButton = (page: Page) => page.getByRole("button", { name: "Toggle dark mode" });

type Rgba = [number, number, number, number];

/**
 * Reads colour roles off the page as sRGB bytes and alpha: each entry is a selector and a
 * computed property (a custom property, or "box-shadow" for its colour).
 */
function readRoles(page: Page, probes: Record<string, [string, string]>): Promise<Record<string, Rgba>> {
  return page.evaluate((probes) => {
    const probe = document.createElement("div");
    document.body.appendChild(probe);
    const toRgba = (css: string): Rgba => {
      probe.style.color = "";
      probe.style.color = `rgb(from ${css} r g b / alpha)`;
      const text = getComputedStyle(probe).color;
      const srgb = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.e-]+))?\)$/.exec(text);
      if (srgb) return [+srgb[1] * 255, +srgb[2] * 255, +srgb[3] * 255, srgb[4] === undefined ? 1 : +srgb[4]];
      const rgb = /^rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)$/.exec(text);
      if (rgb) return [+rgb[1], +rgb[2], +rgb[3], rgb[4] === undefined ? 1 : +rgb[4]];
      throw new Error(`unreadable colour ${css} -> ${text}`);
    };
    const out: Record<string, Rgba> = {};
    for (const [role, [selector, property]] of Object.entries(probes)) {
      const el = document.querySelector(selector);
      if (!el) throw new Error(`no ${selector}`);
      let value = getComputedStyle(el).getPropertyValue(property).trim();
      if (property === "box-shadow") value = value.replace(/ -?[\d.]+px.*$/, "");
      out[role] = toRgba(value);
    }
    probe.remove();
    return out;
  }, probes);
}

// Where each role shows on the page.
const PROBES: Record<string, [string, string]> = {
  "page text": [".app-root", "color"],
  "page gradient start": [".app-root", "--page-bg-from"],
  "page gradient middle": [".app-root", "--page-bg-via"],
  "page gradient end": [".app-root", "--page-bg-to"],
  "panel surface": [".app-header", "background-color"],
  "panel ring": [".tool-panel", "box-shadow"],
  "header button": [".app-header a", "background-color"],
  "current tool fill": [".tool-button.is-current", "background-color"],
  "current tool border": [".tool-button.is-current", "border-top-color"],
  "tool button border": [".tool-button:not(.is-current)", "border-top-color"],
  divider: [".history-block", "border-top-color"],
  "secondary button": [".history-button", "background-color"],
  "wheel border": [".wheel-canvas", "border-top-color"],
};

const white = (alpha: number): Rgba => [255, 255, 255, alpha];
const NIGHT: Rgba = [15, 23, 43, 1];
const DUSK: Rgba = [29, 41, 61, 1];
const CREAM = [255, 251, 235];
const SAND = [254, 243, 198];
const HONEY = [254, 230, 133];
const AMBER = [255, 210, 54];
const at = (rgb: number[], alpha: number): Rgba => [rgb[0], rgb[1], rgb[2], alpha];
// Amber lies just outside sRGB: its sRGB form is gamut-mapped, its raw conversion a few steps off.
const AMBER_60 = at(AMBER, 0.6);

const EXPECTED: Record<"dark" | "light", Record<string, Rgba>> = {
  dark: {
    "page text": [248, 250, 252, 1],
    "page gradient start": NIGHT,
    "page gradient middle": DUSK,
    "page gradient end": NIGHT,
    "panel surface": white(0.08),
    "panel ring": white(0.1),
    "header button": white(0.1),
    "current tool fill": white(0.15),
    "current tool border": white(0.3),
    "tool button border": white(0.1),
    divider: white(0.1),
    "secondary button": white(0.1),
    "wheel border": white(0.1),
  },
  light: {
    "page text": NIGHT,
    "page gradient start": [246, 241, 229, 1],
    "page gradient middle": [251, 247, 239, 1],
    "page gradient end": [241, 235, 224, 1],
    "panel surface": at(CREAM, 0.9),
    "panel ring": at(HONEY, 0.6),
    "header button": at(SAND, 0.7),
    "current tool fill": at(SAND, 0.8),
    "current tool border": AMBER_60,
    "tool button border": at(HONEY, 0.4),
    divider: at(HONEY, 0.5),
    "secondary button": at(SAND, 0.6),
    "wheel border": white(0.1),
  },
};


function expectRoles(actual: Record<string, Rgba>, expected: Record<string, Rgba>) {
  for (const [role, want] of Object.entries(expected)) {
    const got = actual[role];
    const tolerance = want === AMBER_60 ? 7 : 1.5;
    const close =
      got.slice(0, 3).every((v, i) => Math.abs(Math.min(255, Math.max(0, v)) - want[i]) <= tolerance) &&
      Math.abs(got[3] - want[3]) <= 0.004;
    expect(close, `${role}: got ${got.map((v) => +v.toFixed(3))}, want ${want}`).toBe(true);
  }
}

describe("themes", () => {
  it("starts dark, flips with the theme button, and fades the colours", async () => {
    await withPage(async (page) => {
      expect(await themeButton(page).innerText()).toBe("☀️ Light");
      expect(await themeButton(page).getAttribute("title")).toBe("Toggle dark/light mode");
      await settle(page);
      expectRoles(await readRoles(page, PROBES), EXPECTED.dark);
      await page.screenshot({ path: outputPath("page-dark.png") });

      // The switch fades: the root's text and gradient stops over 0.3 s, the header over 0.15 s.
      // The fades are read the moment the theme class changes, so a slow machine cannot let
      // them finish before they are looked at.
      const fades = await page.evaluate(
        () =>
          new Promise<string[][]>((resolve) => {
            const root = document.querySelector(".app-root")!;
            new MutationObserver((_, observer) => {
              observer.disconnect();
              resolve(
                ["app-root", "app-header"].map((cls) =>
                  document
                    .querySelector(`.${cls}`)!
                    .getAnimations()
                    .map((a) => `${(a as CSSTransition).transitionProperty} ${a.effect!.getTiming().duration}`)
                    .sort(),
                ),
              );
            }).observe(root, { attributes: true, attributeFilter: ["class"] });
            [...document.querySelectorAll("button")].find((b) => b.title === "Toggle dark/light mode")!.click();
          }),
      );
      expect(fades).toEqual([
        ["--page-bg-from 300", "--page-bg-to 300", "--page-bg-via 300", "color 300"],
        ["background-color 150", "color 150"],
      ]);
      await settle(page);
      expect(await themeButton(page).innerText()).toBe("🌙 Dark");
      expectRoles(await readRoles(page, PROBES), EXPECTED.light);
      await page.screenshot({ path: outputPath("page-light.png") });

      await themeButton(page).click();
      await settle(page);
      expect(await themeButton(page).innerText()).toBe("☀️ Light");
      expectRoles(await readRoles(page, PROBES), EXPECTED.dark);
    });
  });

  it("gives the same colours from the sRGB fallback where colour mixing is missing", async () => {
    await withPage(async (page) => {
      // Drop the colour-mixing rules, as an engine without color-mix() would ignore them.
      const dropped = await page.evaluate(() => {
        let n = 0;
        for (const sheet of document.styleSheets) {
          let rules: CSSRuleList;
          try {
            rules = sheet.cssRules;
          } catch {
            continue; // a sheet of another origin
          }
          for (let i = rules.length - 1; i >= 0; i--) {
            const rule = rules[i];
            if (rule instanceof CSSSupportsRule && /^\(color: ?color-mix/.test(rule.conditionText)) {
              sheet.deleteRule(i);
              n++;
            }
          }
        }
        return { n, white8: getComputedStyle(document.documentElement).getPropertyValue("--white-8").trim() };
      });
      expect(dropped.n).toBeGreaterThan(0);
      expect(dropped.white8).toBe("#ffffff14");
      for (const theme of ["dark", "light"] as const) {
        if (theme === "light") await themeButton(page).click();
        await settle(page);
        expectRoles(await readRoles(page, PROBES), EXPECTED[theme]);
      }
    });
  });

  it("shows the current tool's button under the pointer with the hover fill", async () => {
    await withPage(async (page) => {
      await page.locator(".tool-button.is-current").hover();
      await settle(page);
      const hovered = await readRoles(page, { fill: [".tool-button.is-current", "background-color"] });
      expectRoles(hovered, { fill: white(0.1) });
    });
  });
});

describe("layout", () => {
  // Width of the window -> main padding, grid gap, header's bottom margin, brand text size, columns.
  it.each([
    [767, 16, 16, 16, 18, "stacked"],
    [768, 24, 16, 24, 36, "stacked"],
    [1023, 24, 16, 24, 36, "stacked"],
    [1024, 24, 24, 24, 36, "stacked"],
    [1279, 24, 24, 24, 36, "stacked"],
    [1280, 24, 24, 24, 36, "three columns"],
  ])("at %i px wide: padding %i, gap %i, header margin %i, brand %i px, %s", async (width, padding, gap, margin, brand, columns) => {
    await withPage(
      async (page) => {
        const m = await page.evaluate(() => {
          const px = (sel: string, prop: string) => parseFloat(getComputedStyle(document.querySelector(sel)!).getPropertyValue(prop));
          const box = (el: Element) => {
            const r = el.getBoundingClientRect();
            return [Math.round(r.left), Math.round(r.top), Math.round(r.width)];
          };
          return {
            padding: px(".app-main", "padding-left"),
            gap: px(".app-grid", "column-gap"),
            margin: px(".app-header", "margin-bottom"),
            brand: px(".workbench-brand", "font-size"),
            cells: [...document.querySelector(".app-grid")!.children].map(box),
          };
        });
        expect([m.padding, m.gap, m.margin, m.brand]).toEqual([padding, gap, margin, brand]);
        const [left, middle, right] = m.cells;
        if (columns === "three columns") {
          expect([left[1], right[1]]).toEqual([middle[1], middle[1]]);
          expect([left[2], right[2]]).toEqual([360, 340]);
          expect(middle[0]).toBe(left[0] + 360 + gap);
          expect(right[0]).toBe(width - padding - 340);
        } else {
          expect([middle[0], right[0]]).toEqual([left[0], left[0]]);
          expect([left[2], middle[2], right[2]]).toEqual([width - 2 * padding, width - 2 * padding, width - 2 * padding]);
          expect(middle[1]).toBeGreaterThan(left[1]);
          expect(right[1]).toBeGreaterThan(middle[1]);
        }
      },
      { width, height: 900 },
    );
  });
});

describe("page frame", () => {
  it("has the head in order, the header's controls and the footer's Docs link", async () => {
    await withPage(async (page) => {
      const head = await page.evaluate(() =>
        [...document.head.children].map((el) => [el.tagName.toLowerCase(), ...["rel", "href", "src", "charset", "name", "crossorigin"].map((a) => el.getAttribute(a) ?? "")]),
      );
      const hashed = (kind: string) => expect.stringMatching(new RegExp(`^/assets/index-[\\w-]{8}\\.${kind}$`));
      expect(head).toEqual([
        ["meta", "", "", "", "UTF-8", "", ""],
        ["link", "icon", "/favicon.png", "", "", "", ""],
        ["meta", "", "", "", "", "viewport", ""],
        ["link", "preconnect", "https://fonts.googleapis.com", "", "", "", ""],
        ["link", "preconnect", "https://fonts.gstatic.com", "", "", "", ""],
        ["link", "stylesheet", "https://fonts.googleapis.com/css2?family=Workbench&display=swap", "", "", "", ""],
        ["title", "", "", "", "", "", ""],
        ["script", "", "", hashed("js"), "", "", ""],
        ["link", "stylesheet", hashed("css"), "", "", "", ""],
      ]);
      expect(await page.locator("link[rel=preconnect]").nth(1).evaluate((el) => el.hasAttribute("crossorigin"))).toBe(true);
      expect(await page.title()).toBe("Tindrel Studio");
      expect(await page.locator("html").getAttribute("lang")).toBe("en");

      const logo = page.locator("header img");
      expect([await logo.getAttribute("src"), await logo.getAttribute("alt")]).toEqual(["/logo.png", "Tindrel Studio"]);
      expect(await logo.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.clientWidth, img.clientHeight])).toEqual([1000, 80, 80]);
      const brand = page.locator("header .workbench-brand");
      expect(await brand.innerText()).toBe("Tindrel Studio");
      expect(await brand.evaluate((el) => getComputedStyle(el).fontFamily)).toBe("Workbench, sans-serif");

      for (const link of [page.locator("header a"), page.locator("footer a")]) {
        expect(await link.evaluate((a) => [a.getAttribute("href"), a.getAttribute("target"), a.getAttribute("rel")])).toEqual([
          settings.docs_url,
          "_blank",
          "noopener noreferrer",
        ]);
      }
      expect(await page.locator("header a").innerText()).toBe("📖 Docs");
      expect(await page.locator("header a").getAttribute("title")).toBe("Open documentation");
      expect(await page.locator("footer").evaluate((f) => [getComputedStyle(f).opacity, getComputedStyle(f).fontSize])).toEqual(["0.7", "12px"]);
    });
  });

  it("opens the docs elsewhere and leaves the editor as it was", async () => {
    await withPage(async (page) => {
      await page.getByLabel("Color", { exact: true }).fill("#336699");
      const opened = page.context().waitForEvent("request", (r) => r.url() === settings.docs_url);
      const [popup] = await Promise.all([page.waitForEvent("popup"), page.locator("header a").click()]);
      await opened;
      expect(popup).not.toBe(page);
      expect(await page.getByLabel("Color", { exact: true }).inputValue()).toBe("#336699");
      expect(page.url()).toBe(session.url);
    });
  });

  it("starts the editor while the web font service never answers", async () => {
    const context = await session.browser.newContext({ viewport: { width: 1500, height: 950 } });
    try {
      await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, () => {
        /* left unanswered */
      });
      const page = await context.newPage();
      await page.goto(session.url, { waitUntil: "commit" });
      await page.waitForSelector(".tool-panel", { timeout: 10_000 });
      expect(await page.locator(".workbench-brand").evaluate((el) => getComputedStyle(el).fontFamily)).toBe("Workbench, sans-serif");
    } finally {
      await context.close();
    }
  });

  it("holds the editor once the document has loaded: the page's script renders it at once", async () => {
    // What the page holds when the document's loaded event comes, which follows the page's script.
    const atLoaded = `document.addEventListener("DOMContentLoaded", () => {
      window.__atLoaded = { tools: document.querySelectorAll(".tool-panel button").length, canvases: document.querySelectorAll(".canvas-box canvas").length };
    });`;
    const page = await session.open({ initScript: atLoaded });
    try {
      const seen = await page.evaluate(() => (window as unknown as { __atLoaded?: { tools: number; canvases: number } }).__atLoaded);
      expect(seen?.canvases).toBe(2);
      expect(seen?.tools).toBeGreaterThan(0);
    } finally {
      await page.context().close();
    }
  });
});

describe("page build", () => {
  it("gives the page, one script and one style sheet, the pictures and the hosting files", () => {
    const top = readdirSync(DIST).sort();
    expect(top).toEqual(["_redirects", "_routes.json", "assets", "favicon.png", "index.html", "logo.png"]);
    const html = readFileSync(`${DIST}/index.html`, "utf8");
    const assets = readdirSync(`${DIST}/assets`);
    expect(assets.filter((f) => f.endsWith(".css"))).toHaveLength(1);
    const entry = assets.filter((f) => html.includes(`/assets/${f}`));
    expect(entry).toHaveLength(2);
    expect(entry).toContain(assets.find((f) => f.endsWith(".css")));
    expect(entry.find((f) => f.endsWith(".js"))).toMatch(/^index-[\w-]+\.js$/);
    // Other scripts are chunks the page loads on demand, never from the HTML.
    expect(assets.filter((f) => !f.endsWith(".css") && !f.endsWith(".js"))).toEqual([]);

    const redirects = readFileSync(`${DIST}/_redirects`, "utf8").trim().split("\n");
    expect(redirects).toHaveLength(2);
    expect(redirects[0]).toMatch(/^#/);
    expect(redirects[1]).toBe("/* /index.html 200");
    expect(JSON.parse(readFileSync(`${DIST}/_routes.json`, "utf8"))).toEqual({
      version: 1,
      include: ["/*"],
      exclude: ["/assets/*", "/favicon.png"],
    });
  });
});
