# Reading a file of short lines: counts the lines and their characters.
use strict;
sub count {
    my ($name) = @_;
    my ($lines, $chars) = (0, 0);
    open(my $f, "<:encoding(UTF-8)", $name) or die "can't open $name: $!";
    while (my $line = <$f>) {
        chomp $line;
        $lines++;
        $chars += length $line;
    }
    close $f;
    return "$lines $chars";
}
print count($ARGV[0]), "\n";
