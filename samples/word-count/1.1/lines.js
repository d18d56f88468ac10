function countLines() {
    alert(documentText().split("\n").length + " lines");
}
