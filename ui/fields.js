// Draws the input fields of a content type from their description. Every
// field carries the class "payload", its field key in data-key and the event
// that counts in data-event (a choice list reports both input and change; its
// change is enough). The area around them names their control. A field drawn
// again gets the value the program still holds for it.

const INPUT_TYPES = { email: 'email', datetime: 'datetime-local', date: 'date' };

function control(field) {
  let element;
  if (field.kind === 'area') {
    element = document.createElement('textarea');
  } else if (field.kind === 'select') {
    element = document.createElement('select');
    for (const option of field.options) {
      const item = document.createElement('option');
      item.value = option.value;
      item.textContent = option.label;
      element.append(item);
    }
  } else {
    element = document.createElement('input');
    element.type = INPUT_TYPES[field.kind] ?? 'text';
  }
  element.className = 'payload';
  element.dataset.key = field.key;
  element.dataset.event = field.kind === 'select' ? 'change' : 'input';
  if (field.placeholder) element.placeholder = field.placeholder;
  if (field.value) element.value = field.value;
  return element;
}

function labelled(field) {
  const label = document.createElement('label');
  label.append(document.createTextNode(field.label), control(field));
  return label;
}

function build(field) {
  if (field.kind === 'note') {
    const note = document.createElement('p');
    note.className = 'note';
    note.textContent = field.note;
    return note;
  }
  if (field.kind === 'row') {
    const row = document.createElement('div');
    row.className = 'field-row';
    row.append(...field.children.map(build));
    return row;
  }
  if (field.kind === 'section') {
    const details = document.createElement('details');
    details.className = 'section';
    const summary = document.createElement('summary');
    summary.textContent = field.summary;
    const grid = document.createElement('div');
    grid.className = 'section-grid';
    for (const child of field.children) {
      const element = build(child);
      element.classList.add('wide');
      grid.append(element);
    }
    if (field.note) {
      const note = document.createElement('p');
      note.className = 'note wide';
      note.textContent = field.note;
      grid.append(note);
    }
    details.append(summary, grid);
    return details;
  }
  return labelled(field);
}

export function renderFields(fields) {
  document.getElementById('dynamicFields').replaceChildren(...fields.map(build));
}

// Marks the field the program cannot take (none for an empty key).
export function markField(key) {
  for (const element of document.querySelectorAll('#dynamicFields .payload')) {
    if (element.dataset.key === key) element.setAttribute('aria-invalid', 'true');
    else element.removeAttribute('aria-invalid');
  }
}
