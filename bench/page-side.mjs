// The benchmark's page side: the same code runs in every engine, sent as source text.
// `installBench` puts `window.__bench` into the editor page: controls driven the way a
// user drives them, and sequences of pointer events that report, for each step, the
// milliseconds from the first event until the canvas layers were drawn for it.

export function installBench() {
  if (window.__bench) return;
  const canvas = () => document.querySelector("canvas.canvas-pixels");

  // The end point: the last drawing call on a visible canvas layer.
  let lastDraw = 0;
  let firstDraw = 0;
  let draws = 0;
  // Calls on the pixel layer, which draws only when a cell changed colour.
  let pixelLayer = null;
  let pixelDraws = 0;
  let pixelDrawsBefore = 0;
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of ["drawImage", "stroke", "fill", "fillRect", "putImageData", "clearRect"]) {
    const original = proto[name];
    proto[name] = function (...args) {
      const result = original.apply(this, args);
      lastDraw = performance.now();
      if (firstDraw === 0) firstDraw = lastDraw;
      draws++;
      if (this.canvas === pixelLayer) pixelDraws++;
      return result;
    };
  }

  // One channel for the whole run: a fresh one costs milliseconds in some engines.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  const hop = () => new Promise((r) => { waiting.push(r); channel.port2.postMessage(0); });
  const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r()));

  async function until(test, what, limitMs = 20_000) {
    const start = performance.now();
    while (!test()) {
      if (performance.now() - start > limitMs) throw new Error(`timed out waiting for ${what}`);
      await nextFrame();
    }
  }

  function setNumberField(input, value) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    setter.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }

  async function setColor(hex) {
    const input = document.querySelector('input[type="color"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    setter.call(input, hex);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await nextFrame();
  }

  async function setGridSize(w, h) {
    const [width, height] = document.querySelectorAll('input[type="number"]');
    setNumberField(width, w);
    setNumberField(height, h);
    await until(() => {
      const c = canvas();
      return c && c.width % w === 0 && c.height % h === 0 && c.width / w === c.height / h;
    }, "the new grid size");
    window.__gridW = w;
    await nextFrame();
    return canvas().width / w;
  }

  // Each control change is given a frame to render before the pointer events that depend on it.
  async function pickTool(label) {
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === label);
    if (!button) throw new Error(`no tool button ${label}`);
    button.click();
    await nextFrame();
  }

  async function setFillShape(on) {
    const label = [...document.querySelectorAll("label")].find((l) => l.textContent.includes("Fill rectangles"));
    const box = label.querySelector("input");
    if (box.checked !== on) box.click();
    await nextFrame();
  }

  /**
   * Sends pointer events at cell centres in one task and resolves with the milliseconds
   * from the first event until the last drawing call they caused, once drawing has stopped.
   */
  async function frame(events) {
    const c = canvas();
    const rect = c.getBoundingClientRect();
    const cell = rect.width / window.__gridW;
    const before = draws;
    pixelLayer = c;
    pixelDrawsBefore = pixelDraws;
    firstDraw = 0;
    const t0 = performance.now();
    for (const [type, x, y] of events) {
      c.dispatchEvent(new PointerEvent(type, {
        bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", button: 0,
        buttons: type === "pointerup" ? 0 : 1,
        clientX: rect.left + (x + 0.5) * cell, clientY: rect.top + (y + 0.5) * cell,
      }));
    }
    const dispatched = performance.now();
    for (let i = 0; i < 2000 && draws === before; i++) await hop();
    let seen = -1;
    for (let quiet = 0; quiet < 3; ) {
      quiet = draws === seen ? quiet + 1 : 0;
      seen = draws;
      await hop();
    }
    // null (not NaN, which WebDriver cannot carry) when the events drew nothing.
    if (draws > before) {
      phases.handlers.push(dispatched - t0);
      phases.untilDrawing.push(firstDraw - dispatched);
      phases.drawing.push(lastDraw - firstDraw);
      phases.calls.push(draws - before);
    }
    // Rounded to microseconds: WebDriver's reader refuses numbers in exponent notation.
    return draws > before ? Math.round((lastDraw - t0) * 1000) / 1000 : null;
  }

  // A press meant to paint that leaves every cell as it was measures nothing: the run stops.
  function mustHavePainted(what) {
    if (pixelDraws > pixelDrawsBefore) return;
    const message = `${what} changed no cell: its figure would time a press that does nothing`;
    fault = message;
    throw new Error(message);
  }

  // Where the time of each step went: the event handlers, the wait until the first drawing
  // call (the render), and the drawing calls themselves.
  let phases;
  const resetPhases = () => (phases = { handlers: [], untilDrawing: [], drawing: [], calls: [] });
  resetPhases();
  const median = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    return sorted.length ? Math.round(sorted[Math.floor(sorted.length / 2)] * 1000) / 1000 : null;
  };
  function takePhases() {
    const taken = Object.fromEntries(Object.entries(phases).map(([k, v]) => [k, median(v)]));
    resetPhases();
    return JSON.stringify(taken);
  }

  /**
   * One step per call of `step`, each followed by a displayed frame, as a moving hand gives.
   * Steps named by `painting` must each change a cell.
   */
  async function steps(count, step, painting) {
    const samples = [];
    for (let i = 0; i < count; i++) {
      samples.push(await frame(step(i)));
      if (painting) mustHavePainted(`${painting} ${i}`);
      // The next step starts after the frame's painting, not in the middle of it.
      await nextFrame();
      await hop();
    }
    return keep(samples);
  }

  // Samples stay in the page until fetched as text: a long call's answer can get lost on its way
  // out of some engines, and fetching again is harmless.
  // A fault found by a check is fetched in their place.
  let kept = [];
  let fault = null;
  function keep(samples) {
    kept = samples;
    return samples.length;
  }

  const SIZE = 256;
  // The cell of batch press k: k mod 256 is the column, and each pass of 256 presses moves the
  // row on by one, so the first 65,536 presses all land on different cells.
  const batchCell = (k) => [k % SIZE, (k * 7 + Math.floor(k / SIZE)) % SIZE];
  // Single presses paint a colour the batches did not use, each of the first 256 on a cell of its own.
  const SINGLE_PRESS_COLOR = "#cc6633";
  const singleCell = (k) => [(k * 13) % SIZE, (k * 29) % SIZE];
  const sweep = (i) => {
    const row = Math.floor(i / SIZE);
    const x = row % 2 === 0 ? i % SIZE : SIZE - 1 - (i % SIZE);
    return [x, (row * 2) % SIZE];
  };

  window.__bench = {
    setGridSize,
    pickTool,
    setFillShape,
    frame,
    /** The cell size on screen once the page has fitted a 256 by 256 drawing. */
    prepare: () => setGridSize(SIZE, SIZE),
    // Long sequences go in parts of a few hundred steps, so that no single call runs for minutes.
    async pencilDown() {
      await pickTool("Pencil 🖊️");
      await frame([["pointerdown", 0, 0]]);
    },
    pencilMoves: (from, count) => steps(count, (i) => [["pointermove", ...sweep(from + i + 1)]]),
    pencilUp: () => frame([["pointerup", 0, 0]]),
    async rectDown() {
      await pickTool("Rect ▭");
      await setFillShape(true);
      await frame([["pointerdown", 0, 0]]);
    },
    // Alternate between two neighbouring corners so that every move changes the preview.
    rectMoves: (from, count) => steps(count, (i) => [["pointermove", SIZE - 1 - ((from + i) % 2), SIZE - 1]]),
    async curveDown() {
      await pickTool("Curve ☾");
      await frame([["pointerdown", 0, 0], ["pointerup", 0, 0]]);
      await frame([["pointerdown", 128, 255], ["pointerup", 128, 255]]);
      await frame([["pointerdown", 200, 0]]);
    },
    curveMoves: (from, count) => steps(count, (i) => [["pointermove", 255 - ((from + i) % 200), ((from + i) * 3) % SIZE]]),
    async lineDown() {
      await pickTool("Line 📏");
      await frame([["pointerdown", 0, 0]]);
    },
    // Lines from the corner to points all over the grid, long and short, steep and flat.
    lineMoves: (from, count) => steps(count, (i) => [["pointermove", ((from + i) * 37) % SIZE, ((from + i) * 91) % SIZE]]),
    async circleDown() {
      await pickTool("Circle ◯");
      await frame([["pointerdown", SIZE / 2, SIZE / 2]]);
    },
    // Radii from 1 to 127: the largest circles run along the grid's edges.
    circleMoves: (from, count) => steps(count, (i) => [["pointermove", SIZE / 2 + 1 + ((from + i) % 127), SIZE / 2]]),
    cancel: () => frame([["pointercancel", 0, 0]]),
    /** Paints every cell with one filled rectangle, then chooses the stamp and another colour. */
    async paintAll() {
      await pickTool("Rect ▭");
      await setFillShape(true);
      await frame([["pointerdown", 0, 0], ["pointermove", SIZE - 1, SIZE - 1], ["pointerup", SIZE - 1, SIZE - 1]]);
      await pickTool("Pixel Stamp ⬛");
      await setColor("#3366cc");
    },
    /**
     * `batches` batches of 100 stamp presses (down and up) in one task each, every press on a
     * cell not pressed before; ms per batch.
     */
    async pressBatches(batches, from = 0) {
      const samples = [];
      for (let b = 0; b < batches; b++) {
        const events = [];
        for (let k = (from + b) * 100; k < (from + b + 1) * 100; k++) {
          const at = batchCell(k);
          events.push(["pointerdown", ...at], ["pointerup", ...at]);
        }
        samples.push(await frame(events));
        mustHavePainted(`press batch ${from + b}`);
        await nextFrame();
        await hop();
      }
      return keep(samples);
    },
    /** Single presses, each with its own display frame: ms from press to drawn release. */
    async presses(count) {
      await setColor(SINGLE_PRESS_COLOR);
      return steps(count, (k) => {
        const at = singleCell(k);
        return [["pointerdown", ...at], ["pointerup", ...at]];
      }, "single press");
    },
    isolated: () => Boolean(window.crossOriginIsolated),
    takePhases,
    takeSamples: () => JSON.stringify(fault === null ? kept : { fault }),
  };
}
