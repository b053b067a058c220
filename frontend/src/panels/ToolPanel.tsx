import type { Editor } from "../editor/types";
import type { ToolInfo } from "../tools/tools";
import { ColorWheel } from "./ColorWheel";

export type ToolPanelProps = Pick<
  Editor,
  | "tool" | "setTool" | "setTempPreview" | "setCurveTemps"
  | "scale" | "setScale" | "showGrid" | "setShowGrid" | "fillShape" | "setFillShape"
  | "color" | "setColor" | "alpha" | "setAlpha" | "accentWidth" | "setAccentWidth"
  | "undo" | "redo" | "darkMode"
> & {
  tools: ToolInfo[];
  /** The editor's tool-button operation; when given it replaces the three setters above. */
  chooseTool?: (id: string) => void;
};

/** Left panel: tools, zoom, grid and fill switches, colour, accent width, undo and redo. */
export function ToolPanel(props: ToolPanelProps) {
  const { tools, tool, scale, showGrid, fillShape, color, alpha, accentWidth } = props;

  const pickTool = (id: string) => {
    if (props.chooseTool) {
      props.chooseTool(id);
      return;
    }
    props.setTool(id);
    props.setTempPreview(null);
    props.setCurveTemps([]);
  };

  return (
    <aside className="panel tool-panel">
      <div className="panel-heading-row">
        <h2 className="panel-heading">🧁 Tools</h2>
      </div>

      <div className="tool-grid">
        {tools.map((t) => (
          <button
            key={t.id}
            type="button"
            className={t.id === tool ? "tool-button is-current" : "tool-button"}
            aria-pressed={t.id === tool}
            onClick={() => pickTool(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>

      <div className="panel-stack">
        <div className="caption soft-text">Zoom: {scale}x</div>
        <input
          className="full-width"
          type="range"
          aria-label="Zoom"
          min={4}
          max={40}
          step={1}
          value={scale}
          onChange={(e) => props.setScale(parseInt(e.target.value, 10))}
        />

        <label className="caption soft-text check-line">
          <input type="checkbox" checked={showGrid} onChange={(e) => props.setShowGrid(e.target.checked)} />
          {" Show grid"}
        </label>
        <label className="caption soft-text check-line">
          <input type="checkbox" checked={fillShape} onChange={(e) => props.setFillShape(e.target.checked)} />
          {" Fill rectangles"}
        </label>

        <div className="color-section section-divider">
          <div className="caption color-caption">🎨 Color</div>
          <div className="color-row">
            <input
              className="color-input"
              type="color"
              aria-label="Color"
              value={color}
              onChange={(e) => props.setColor(e.target.value.toLowerCase())}
            />
            <span className="caption soft-text">Alpha: {alpha.toFixed(2)}</span>
          </div>
          <input
            className="full-width"
            type="range"
            aria-label="Alpha"
            min={0}
            max={1}
            step={0.01}
            value={alpha}
            onChange={(e) => props.setAlpha(Number(e.target.value))}
          />

          <ColorWheel setColor={props.setColor} />

          {tool === "accent" && (
            <div className="accent-block">
              <div className="caption">Accent width: {accentWidth}px</div>
              <input
                className="full-width"
                type="range"
                aria-label="Accent width"
                min={1}
                max={6}
                step={1}
                value={accentWidth}
                onChange={(e) => props.setAccentWidth(parseInt(e.target.value, 10))}
              />
            </div>
          )}
        </div>

        <div className="history-block section-divider">
          <button type="button" className="history-button secondary-button" onClick={props.undo}>
            Undo ⎌
          </button>
          <button type="button" className="history-button secondary-button" onClick={props.redo}>
            Redo ↻
          </button>
        </div>
      </div>
    </aside>
  );
}
