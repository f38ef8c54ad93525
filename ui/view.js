// Draws what the command service answers. A view patch names elements by id
// and says what they show; lists and tables arrive as plain records and are
// built here with text nodes only (no markup from data).

const $ = (id) => document.getElementById(id);

export function escapeHtml(text) {
  return String(text ?? '')
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

function make(tag, props = {}, children = []) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (name === 'text') element.textContent = value;
    else if (name === 'className') element.className = value;
    else if (name === 'dataset') Object.assign(element.dataset, value);
    else if (name in element && typeof value !== 'string') element[name] = value;
    else element.setAttribute(name, value);
  }
  for (const child of children) if (child) element.append(child);
  return element;
}

function setOptions(select, options, value) {
  select.replaceChildren(...options.map((o) => make('option', { value: o.value, text: o.label })));
  if (value !== undefined) select.value = value;
  if (value === '' || (value !== undefined && select.value !== value)) select.selectedIndex = -1;
}

function applyElement(id, update) {
  const element = $(id);
  if (!element) return;
  if ('options' in update) setOptions(element, update.options, update.value);
  else if ('value' in update) {
    element.value = update.value;
    // A choice list given a value none of its options has shows no choice.
    if (element.tagName === 'SELECT' && element.value !== update.value) element.selectedIndex = -1;
  }
  if ('text' in update) element.textContent = update.text;
  if ('html' in update) element.innerHTML = update.html;
  if ('checked' in update) element.checked = update.checked;
  if ('disabled' in update) element.disabled = update.disabled;
  if ('hidden' in update) element.classList.toggle('hidden', update.hidden);
  if ('className' in update) element.className = update.className;
  if ('title' in update) element.title = update.title;
  if ('width' in update) element.style.width = update.width;
  if ('addClass' in update) element.classList.add(update.addClass);
  if ('removeClass' in update) element.classList.remove(update.removeClass);
  if (update.clear && element.type === 'file') element.value = '';
  if (update.remove) element.remove();
}

// The small picture of a template: its logo, or a swatch of its two colours.
export function presetPicture(picture) {
  if (picture.logo) return make('img', { className: 'preset-logo', src: picture.logo, alt: '' });
  const swatch = make('span', { className: 'preset-swatch' });
  swatch.style.background = `linear-gradient(135deg, ${picture.foreground} 50%, ${picture.background} 50%)`;
  return swatch;
}

function names(name, subtitle) {
  return make('div', { className: 'names' }, [make('strong', { text: name }), make('small', { text: subtitle })]);
}

function renderSummary(summary) {
  const dot = (colour) => {
    const element = make('span', { className: 'dot' });
    element.style.background = colour;
    return element;
  };
  $('presetSelectedSummary').replaceChildren(
    presetPicture(summary.picture),
    names(summary.name, summary.subtitle),
    dot(summary.picture.foreground),
    dot(summary.picture.background),
  );
}

function renderVisibilityList(rows) {
  $('presetVisibilityList').replaceChildren(
    ...rows.map((row) => {
      const left = make('div', { className: 'names' }, [
        make('strong', { text: row.name }),
        make('small', { text: row.subtitle }),
        make('span', { className: 'badge', text: row.badge }),
      ]);
      const actions = make(
        'div',
        { className: 'row-actions' },
        row.actions.map((a) =>
          make('button', { type: 'button', className: a.danger ? 'secondary danger' : 'secondary', text: a.label, dataset: { action: a.action, id: row.id } }),
        ),
      );
      const box = make('input', { type: 'checkbox', checked: row.visible, dataset: { action: 'visibility', id: row.id } });
      const toggle = make('label', { className: 'switch' }, [make('span', { text: row.switchLabel }), box]);
      return make('div', { className: 'visibility-row' }, [presetPicture(row.picture), left, actions, toggle]);
    }),
  );
}

function renderChips(chips) {
  $('batchSummary').replaceChildren(...chips.map((text) => make('span', { className: 'chip', text })));
}

function renderTable(table) {
  const head = make('tr', {}, table.header.map((text) => make('th', { text })));
  const rows = table.rows.map((cells) =>
    make('tr', {}, cells.map((cell) => make('td', { text: cell.text, title: cell.title ?? undefined }))),
  );
  const children = [make('table', {}, [make('thead', {}, [head]), make('tbody', {}, rows)])];
  if (table.more) children.push(make('p', { className: 'table-more', text: table.more }));
  $('batchTableWrap').replaceChildren(...children);
}

function renderLogoPreview(logo) {
  const box = $('presetLogoPreview');
  if (logo) box.replaceChildren(make('img', { src: logo, alt: 'Logo-Vorschau' }));
  else box.replaceChildren(document.createTextNode('Kein Logo ausgewählt'));
}

export function showTab(name) {
  for (const button of document.querySelectorAll('.tab')) button.classList.toggle('is-active', button.dataset.tab === name);
  for (const panel of document.querySelectorAll('.panel')) panel.classList.toggle('hidden', panel.id !== name);
}

// Applies one answer of the command service to the document.
export function applyView(view, renderFields) {
  if (!view) return;
  if (view.title !== undefined) document.title = view.title;
  for (const [name, value] of Object.entries(view.rootStyle ?? {})) document.documentElement.style.setProperty(name, value);
  for (const [id, update] of Object.entries(view.elements ?? {})) applyElement(id, update);
  if (view.fields) renderFields(view.fields);
  if (view.stage !== undefined) $('qrPreview').innerHTML = view.stage;
  if (view.summary) renderSummary(view.summary);
  if (view.visibilityList) renderVisibilityList(view.visibilityList);
  if (view.chips) renderChips(view.chips);
  if (view.table) renderTable(view.table);
  if (view.logoPreview !== undefined) renderLogoPreview(view.logoPreview);
  if (view.tab) showTab(view.tab);
  if (view.scrollTo) $(view.scrollTo)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
}
