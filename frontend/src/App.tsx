export default function App() {
  return <canvas />;
}
