// Shown when the program was built without the web UI: proves the bridge works.
if (window.__KORVIK__) {
  window.__KORVIK__.invoke('greet', { name: 'Korvik' }).then((text) => {
    document.getElementById('saludo').textContent = text;
  });
}
