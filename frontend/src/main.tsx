import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./App";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { settleBodyFontStack } from "./fontStack";

// The page's own face carries one glyph and is always kept.
settleBodyFontStack(new Set(["Tindrel Undo Glyph"]));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary area="The editor">
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
