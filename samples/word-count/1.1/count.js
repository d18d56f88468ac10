function countWords() {
    alert(documentText().split(/\s+/).filter(Boolean).length + " words");
}
