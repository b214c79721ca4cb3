// Runs in the page head before any application code, so the first paint
// already has the operating system's light or dark colours.
(function () {
  var query = window.matchMedia('(prefers-color-scheme: dark)');
  function apply() {
    document.documentElement.classList.toggle('dark', query.matches);
  }
  apply();
  query.addEventListener('change', apply);
})();
