// A plain redraw of what a canvas layer should show, compared with the layer byte for byte.
// The function runs inside the page, in any engine.
import type { Doc } from "./files";

export type Plan =
  | { layer: "pixels"; doc: Doc; showGrid: boolean; gridColor: string }
  | { layer: "overlay"; strokes: Doc["overlayPaths"]; preview: [number, number][]; color: string };

/**
 * Bytes that differ between a layer and its plain redraw: for the pixel layer the cells as
 * one stretched image, then one stroke per grid line; for the overlay the strokes, then one
 * 60 % square per preview entry. Only differences larger than `tolerance` count.
 */
export function plainDifferenceInPage({ plan, gridW, tolerance = 0 }: { plan: Plan; gridW: number; tolerance?: number }): number {
  const shown = document.querySelector<HTMLCanvasElement>(`canvas.canvas-${plan.layer}`)!;
  const scale = shown.width / gridW;
  const plain = document.createElement("canvas");
  plain.width = shown.width;
  plain.height = shown.height;
  const ctx = plain.getContext("2d")!;
  if (plan.layer === "pixels") {
    const { doc } = plan;
    const image = new ImageData(doc.w, doc.h);
    doc.pixels.forEach((row, y) =>
      row.forEach((cell, x) => {
        if (cell) image.data.set([cell.r, cell.g, cell.b, Math.round(cell.a * 255)], (y * doc.w + x) * 4);
      }),
    );
    const cells = document.createElement("canvas");
    cells.width = doc.w;
    cells.height = doc.h;
    cells.getContext("2d")!.putImageData(image, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(cells, 0, 0, doc.w, doc.h, 0, 0, doc.w * scale, doc.h * scale);
    if (plan.showGrid) {
      ctx.strokeStyle = plan.gridColor;
      ctx.lineWidth = 1;
      const line = (x0: number, y0: number, x1: number, y1: number) => {
        ctx.beginPath();
        ctx.moveTo(x0, y0);
        ctx.lineTo(x1, y1);
        ctx.stroke();
      };
      for (let i = 0; i < doc.w; i++) line(i * scale + 0.5, 0, i * scale + 0.5, doc.h * scale);
      for (let j = 0; j < doc.h; j++) line(0, j * scale + 0.5, doc.w * scale, j * scale + 0.5);
    }
  } else {
    for (const path of plan.strokes) {
      ctx.save();
      ctx.lineWidth = path.width;
      ctx.lineJoin = "round";
      ctx.lineCap = "round";
      ctx.strokeStyle = `rgba(${path.color.r},${path.color.g},${path.color.b},${path.color.a})`;
      ctx.beginPath();
      path.points.forEach((p, i) => (i === 0 ? ctx.moveTo : ctx.lineTo).call(ctx, (p.x + 0.5) * scale, (p.y + 0.5) * scale));
      ctx.stroke();
      ctx.restore();
    }
    ctx.globalAlpha = 0.6;
    ctx.fillStyle = plan.color;
    for (const [x, y] of plan.preview) ctx.fillRect(x * scale, y * scale, scale, scale);
  }
  const a = shown.getContext("2d")!.getImageData(0, 0, shown.width, shown.height).data;
  const b = ctx.getImageData(0, 0, plain.width, plain.height).data;
  let differing = 0;
  for (let i = 0; i < a.length; i++) if (Math.abs(a[i]! - b[i]!) > tolerance) differing++;
  return differing;
}
