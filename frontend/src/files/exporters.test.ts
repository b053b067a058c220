import { decode } from "fast-png";
import { describe, expect, it } from "vitest";
import type { OverlayPath, PixelGrid } from "../model/pixels";
import {
  buildExportJSON,
  buildHTMLSnippet,
  buildRgbaBuffer,
  buildSVG,
  compositeOver,
  encodePng,
  strokeOverlay,
  type Drawing,
  type StrokeTarget,
} from "./exporters";

const empty = (w: number, h: number): PixelGrid => Array.from({ length: h }, () => Array(w).fill(null));

function drawing(w: number, h: number, cells: [number, number, number, number, number, number][], overlayPaths: OverlayPath[] = []): Drawing {
  const pixels = empty(w, h);
  for (const [x, y, r, g, b, a] of cells) pixels[y]![x] = { r, g, b, a };
  return { w, h, pixels, overlayPaths };
}

const stroke = (points: [number, number][], width: number, color = { r: 0, g: 128, b: 255, a: 0.5 }): OverlayPath => ({
  id: "abc1234",
  points: points.map(([x, y]) => ({ x, y })),
  color,
  width,
});

describe("SVG", () => {
  it.each([
    {
      name: "an empty drawing: declaration, start tag, two empty lines, end tag",
      drawing: drawing(40, 40, []),
      svg: [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40" shape-rendering="crispEdges">',
        "",
        "",
        "</svg>",
      ],
    },
    {
      name: "cells row by row, translucent ones with their alpha",
      drawing: drawing(5, 4, [
        [4, 0, 255, 102, 204, 1],
        [1, 2, 0, 102, 0, 0.5],
        [0, 3, 10, 20, 30, 0.01],
      ]),
      svg: [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 5 4" shape-rendering="crispEdges">',
        '<rect x="4" y="0" width="1" height="1" fill="#ff66cc" fill-opacity="1" />',
        '<rect x="1" y="2" width="1" height="1" fill="#006600" fill-opacity="0.5" />',
        '<rect x="0" y="3" width="1" height="1" fill="#0a141e" fill-opacity="0.01" />',
        "",
        "</svg>",
      ],
    },
    {
      name: "strokes of one and several points, and a width of 0 written as 1",
      drawing: drawing(8, 8, [], [stroke([[2, 2]], 2), stroke([[3, 4], [5, 4], [5, 7]], 3), stroke([[0, 0], [1, 1]], 0)]),
      svg: [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8" shape-rendering="crispEdges">',
        "",
        '<path d="M 2.5 2.5" fill="none" stroke="rgba(0,128,255,0.5)" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" />\n' +
          '<path d="M 3.5 4.5 L 5.5 4.5 L 5.5 7.5" fill="none" stroke="rgba(0,128,255,0.5)" stroke-width="3" stroke-linecap="round" stroke-linejoin="round" />\n' +
          '<path d="M 0.5 0.5 L 1.5 1.5" fill="none" stroke="rgba(0,128,255,0.5)" stroke-width="1" stroke-linecap="round" stroke-linejoin="round" />',
        "</svg>",
      ],
    },
  ])("$name", ({ drawing, svg }) => {
    expect(buildSVG(drawing)).toBe(svg.join("\n"));
  });
});

describe("JSON and HTML page", () => {
  const doc = drawing(4, 4, [[1, 0, 255, 102, 204, 0.5]], [stroke([[0, 0], [3, 3]], 2)]);

  it("writes the document compactly with its members in order", () => {
    const nulls = "null,null,null,null";
    expect(buildExportJSON(doc)).toBe(
      '{"w":4,"h":4,"pixels":[[null,{"r":255,"g":102,"b":204,"a":0.5},null,null],' +
        `[${nulls}],[${nulls}],[${nulls}]],` +
        '"overlayPaths":[{"id":"abc1234","points":[{"x":0,"y":0},{"x":3,"y":3}],"color":{"r":0,"g":128,"b":255,"a":0.5},"width":2}]}',
    );
  });

  it("builds the page's eight lines around the same data", () => {
    const lines = buildHTMLSnippet(doc).split("\n");
    expect(lines).toHaveLength(8);
    expect(lines[0]).toBe("<!DOCTYPE html>");
    expect(lines[1]).toBe(
      '<html><head><meta charset="utf-8"/><title>Ziror Eze Snippet</title>' +
        "<style>body{background:#0b0b12;color:#eee;font-family:ui-sans-serif,system-ui;margin:0;display:grid;place-items:center;height:100svh}</style>" +
        '</head><body><canvas id="c" width="4" height="4" style="image-rendering:pixelated"></canvas><script>',
    );
    expect(lines[2]).toBe("const data=" + buildExportJSON(doc) + ";");
    expect(lines[7]).toBe("</script></body></html>");
  });

  it("writes every < in the data as \\u003c so no text can end the script", () => {
    const hostile = { ...doc, overlayPaths: [{ ...stroke([[0, 0]], 1), id: "</script><b>" }] };
    const line = buildHTMLSnippet(hostile).split("\n")[2]!;
    expect(line).not.toContain("<");
    expect(JSON.parse(line.slice("const data=".length, -1)).overlayPaths[0].id).toBe("</script><b>");
  });
});

describe("PNG", () => {
  it("keeps every cell's channels and round(a × 255) exactly, with no colour chunks", () => {
    const d = drawing(4, 4, [
      [0, 0, 0, 102, 0, 0.01],
      [1, 0, 0, 102, 0, 0.5],
      [2, 0, 255, 102, 204, 1],
      [3, 3, 7, 200, 13, 0.37],
    ]);
    const bytes = encodePng(4, 4, buildRgbaBuffer(d, true));
    const png = decode(bytes);
    expect([png.width, png.height, png.depth, png.channels]).toEqual([4, 4, 8, 4]);
    const px = (x: number, y: number) => [...png.data.slice((y * 4 + x) * 4, (y * 4 + x) * 4 + 4)];
    expect(px(0, 0)).toEqual([0, 102, 0, 3]);
    expect(px(1, 0)).toEqual([0, 102, 0, 128]);
    expect(px(2, 0)).toEqual([255, 102, 204, 255]);
    expect(px(3, 3)).toEqual([7, 200, 13, 94]);
    expect(px(1, 1)).toEqual([0, 0, 0, 0]);

    const chunks: string[] = [];
    for (let at = 8; at < bytes.length; ) {
      const length = new DataView(bytes.buffer, bytes.byteOffset + at).getUint32(0);
      chunks.push(String.fromCharCode(...bytes.slice(at + 4, at + 8)));
      at += 12 + length;
    }
    expect(chunks.filter((c) => c !== "IDAT")).toEqual(["IHDR", "IEND"]);
  });

  it("makes empty cells opaque black when they are not kept transparent", () => {
    const buffer = buildRgbaBuffer(drawing(4, 4, [[0, 0, 9, 9, 9, 0.5]]), false);
    expect([...buffer.slice(0, 8)]).toEqual([9, 9, 9, 128, 0, 0, 0, 255]);
  });

  it("lays strokes over cells source-over and leaves uncovered pixels untouched", () => {
    const cells = new Uint8ClampedArray([0, 102, 0, 3, 200, 100, 50, 255, 0, 0, 0, 0, 10, 20, 30, 128]);
    const layer = new Uint8ClampedArray([0, 0, 0, 0, 0, 0, 255, 128, 255, 0, 0, 255, 0, 0, 255, 128]);
    compositeOver(cells, layer);
    expect([...cells]).toEqual([
      0, 102, 0, 3, // uncovered
      100, 50, 153, 255, // half blue over opaque
      255, 0, 0, 255, // opaque red over empty
      3, 7, 180, 192, // half blue over half grey
    ]);
  });

  it("strokes each path in order with round ends through cell centres", () => {
    const log: string[] = [];
    const ctx = {
      set lineWidth(v: number) { log.push(`width ${v}`); },
      set lineCap(v: string) { log.push(`cap ${v}`); },
      set lineJoin(v: string) { log.push(`join ${v}`); },
      set strokeStyle(v: string) { log.push(`style ${v}`); },
      beginPath: () => log.push("begin"),
      moveTo: (x: number, y: number) => log.push(`M ${x} ${y}`),
      lineTo: (x: number, y: number) => log.push(`L ${x} ${y}`),
      stroke: () => log.push("stroke"),
    } as unknown as StrokeTarget;
    strokeOverlay(ctx, [stroke([[3, 4], [5, 4]], 3), stroke([[0, 0]], 0, { r: 1, g: 2, b: 3, a: 1 })]);
    expect(log).toEqual([
      "width 3", "cap round", "join round", "style rgba(0,128,255,0.5)", "begin", "M 3.5 4.5", "L 5.5 4.5", "stroke",
      "width 1", "cap round", "join round", "style rgba(1,2,3,1)", "begin", "M 0.5 0.5", "stroke",
    ]);
  });
});
