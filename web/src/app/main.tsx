import { render } from 'preact';

function App() {
  return <main>Korvik</main>;
}

render(<App />, document.getElementById('root')!);
